import { ArrowRight } from "lucide-react";
import type { ReactNode } from "react";
import { api } from "../api/api";
import { Button, Card, Icon, Sentence, notify, notifyFailure } from "../kit";
import { vaultStore } from "../stores/vault";

/** Opens a page of the web vault in the browser; a failure goes to an error toast. */
export function openWebPage(page: string) {
  api.openWeb(page).catch((failure) => notifyFailure("abrir a página no navegador", failure));
}

/** Copies a text made for the user (a key), confirming with a toast. */
export function copyKey(text: string) {
  api.copyText(text).then(
    () => notify.success("Chave copiada"),
    (failure) => notifyFailure("copiar a chave", failure),
  );
}

export function SectionHeader({ title, text, actions }: { title: ReactNode; text: ReactNode; actions?: ReactNode }) {
  return (
    <div className="ts-account-section-header">
      <div className="ts-row-main">
        <h3 className="ts-account-card-title">{title}</h3>
        <p className="ts-account-card-text">
          <Sentence text={text} />
        </p>
      </div>
      {actions && <div className="ts-row-control">{actions}</div>}
    </div>
  );
}

export function WebPageCard({ icon, title, text, page }: { icon: ReactNode; title: string; text: string; page: string }) {
  return (
    <Card className="ts-account-web-card">
      <div className="ts-feature-tile">{icon}</div>
      <div className="ts-row-main">
        <h3 className="ts-account-card-title">{title}</h3>
        <p className="ts-account-card-text">
          <Sentence text={text} />
        </p>
      </div>
      <Button variant="outline" onClick={() => openWebPage(page)}>
        <Icon name="external-link" />
        Abrir no cofre web
      </Button>
    </Card>
  );
}

export function AccountDataPanel() {
  return (
    <Card>
      <SectionHeader title="Importar e exportar" text="Leve seus itens para outro gerenciador ou traga de lá — JSON, CSV ou Tessary cifrado." />
      <div className="ts-account-card-body">
        <Button onClick={() => vaultStore.getState().openSettings("data")}>
          Exportar ou importar
          <ArrowRight size={16} aria-hidden />
        </Button>
      </div>
    </Card>
  );
}
