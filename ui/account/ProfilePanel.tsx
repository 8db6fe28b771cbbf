import { useState, type FormEvent } from "react";
import { api } from "../api/api";
import type { ProfileView } from "../api/types";
import { Button, Card, Field, Icon, InfoRow, TextInput, formatRelativeTime, notify, useAction, FormError } from "../kit";
import { statusStore, unlockedProfile, useAppStatus } from "../stores/status";
import { openWebPage, SectionHeader } from "./parts";
import { onNetworkServer, vaultPlace } from "../shared/vault-place";

/** The name the field starts from: the account's (an empty one counts), else the local profile's. */
export function savedProfileName(account: ProfileView | null, localName: string | null | undefined): string {
  if (account && typeof account.name === "string") return account.name;
  return localName ?? "";
}

export function ProfilePanel({ account, onSaved }: { account: ProfileView | null; onSaved: (view: ProfileView) => void }) {
  const status = useAppStatus();
  const profile = unlockedProfile(status);
  const synced = profile?.syncEnabled ?? false;
  const storage = status.storage;
  const lan = onNetworkServer(storage);
  const storageText = lan ? `Servidor PostgreSQL da rede (${storage?.location})` : "Neste computador";
  return (
    <div className="ts-account-stack">
      <Card>
        <SectionHeader title="Perfil" text={synced ? "Como você aparece para o workspace." : `Este cofre fica ${vaultPlace(lan)}.`} />
        {synced ? (
          <NameForm savedName={savedProfileName(account, profile?.name)} account={account} email={profile?.email ?? ""} onSaved={onSaved} />
        ) : (
          <div>
            <InfoRow title="Nome" value={profile?.name || "—"} />
            <InfoRow title="E-mail" value={profile?.email ?? ""} />
          </div>
        )}
      </Card>
      <Card>
        <InfoRow title="Cofre guardado" value={storageText} />
        {synced ? (
          <>
            <InfoRow title="Workspace" value={<span className="ts-mono">{profile?.tenantSlug ?? ""}</span>} />
            <InfoRow title="Servidor" value={profile?.serverUrl ?? ""} />
            <InfoRow title="Última sincronização" value={formatRelativeTime(status.sync?.lastSyncAt ?? profile?.lastSyncAt)} />
          </>
        ) : (
          <InfoRow title="Sincronização" value={lan ? `Desligada — o cofre fica ${vaultPlace(true)}` : "Desligada — o cofre fica só aqui"} />
        )}
      </Card>
      {synced && (
        <div>
          <Button variant="outline" onClick={() => openWebPage("vault")}>
            <Icon name="external-link" />
            Abrir o cofre web
          </Button>
        </div>
      )}
    </div>
  );
}

function NameForm({
  savedName,
  account,
  email,
  onSaved,
}: {
  savedName: string;
  account: ProfileView | null;
  email: string;
  onSaved: (view: ProfileView) => void;
}) {
  // Null follows the saved name, so an account answer arriving late fills the
  // field; what the user typed meanwhile is kept instead.
  const [typed, setTyped] = useState<string | null>(null);
  const { busy: saving, error, setError, run } = useAction();
  const name = typed ?? savedName;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const trimmed = name.trim();
    if (trimmed === "") {
      setError("Informe o seu nome");
      return;
    }
    await run(async () => {
      const view = await api.accountProfileUpdate(trimmed);
      setTyped(null);
      onSaved(view);
      void statusStore.getState().refresh();
      notify.success("Perfil atualizado");
    });
  };

  const unverified = account !== null && account.emailVerified === false;
  return (
    <form noValidate className="ts-form ts-account-card-body" autoComplete="off" onSubmit={submit}>
      <Field label="Nome">{(id) => <TextInput id={id} value={name} maxLength={100} onChange={(e) => setTyped(e.target.value)} />}</Field>
      <Field label="E-mail" hint={unverified ? "E-mail ainda não confirmado." : "O e-mail é o login da conta."}>
        {(id, aria) => <TextInput id={id} {...aria} value={account?.email || email} readOnly className="ts-muted" />}
      </Field>
      <FormError error={error} />
      <div className="ts-form-actions">
        <Button type="submit" loading={saving} disabled={name.trim() === savedName}>
          Salvar
        </Button>
      </div>
    </form>
  );
}
