import { useState } from "react";
import { api, openFileDialog, saveFileDialog } from "../api";
import type { ExportFormat } from "../api/types";
import { Button, Card, Field, Notice, PasswordField, SelectInput, notify, useAction, notifyFailure } from "../kit";
import { useVaultStore, vaultStore } from "../stores/vault";
import {
  checkExport,
  exportDialogOptions,
  exportEnabled,
  exportFormats,
  exportMessage,
  importDialogOptions,
  importInput,
  importTarget,
  initialExportFormat,
  isExportFormat,
  usableOrganizations,
} from "./rules";
import "./transfer.css";

// A file dialog that fails says so as a failed export or import does, and picks nothing.
const toastFailure = (failure: unknown): null => {
  notifyFailure("escolher o arquivo", failure);
  return null;
};

/**
 * The settings tab "data": exports the whole open vault after the master
 * password is confirmed again, and imports a JSON or CSV file into the
 * personal vault or an organization's collection. Every password typed here
 * lives only in this component's state, so it goes when the tab is left.
 */
export function ExportImportPanel() {
  return (
    <div className="ts-transfer">
      <ExportCard />
      <ImportCard />
    </div>
  );
}

function ExportCard() {
  const [format, setFormat] = useState<ExportFormat>(initialExportFormat);
  const [filePassword, setFilePassword] = useState("");
  const [masterPassword, setMasterPassword] = useState("");
  // Each card keeps its own busy flag: with one shared value, starting the
  // other card's action would re-enable this button while its call still runs.
  const { busy, run } = useAction({ toast: "exportar" });
  const form = { format, filePassword, masterPassword };

  async function start() {
    const checked = checkExport(form);
    if (!checked.ok) {
      notify.error(checked.error);
      return;
    }
    const path = await saveFileDialog(exportDialogOptions(format, new Date())).catch(toastFailure);
    if (typeof path !== "string") return;
    await run(async () => {
      const written = await api.exportVault({ path, ...checked.input });
      notify.success(exportMessage(written));
      setFilePassword("");
      setMasterPassword("");
    });
  }

  return (
    <Card className="ts-transfer-card">
      <h2 className="ts-transfer-title">Exportar cofre</h2>
      <p className="ts-transfer-text">Formato compatível com o cofre web e outros gerenciadores de senhas.</p>
      <Field label="Formato">
        {(id, aria) => (
          <SelectInput
            id={id}
            {...aria}
            value={format}
            onChange={(e) => {
              if (isExportFormat(e.target.value)) setFormat(e.target.value);
            }}
          >
            {exportFormats.map((entry) => (
              <option key={entry.value} value={entry.value}>
                {entry.label}
              </option>
            ))}
          </SelectInput>
        )}
      </Field>
      {format === "json_protected" ? (
        <PasswordField
          label="Senha do arquivo"
          hint="Mínimo de 8 caracteres. Será pedida na importação."
          autoComplete="new-password"
          value={filePassword}
          onValueChange={setFilePassword}
        />
      ) : (
        <Notice tone="danger">O arquivo terá suas senhas em texto puro. Guarde-o em local seguro e apague depois de usar.</Notice>
      )}
      <PasswordField
        label="Senha mestra"
        hint="Exportar entrega o cofre inteiro, então a senha mestra é conferida de novo."
        autoComplete="current-password"
        value={masterPassword}
        onValueChange={setMasterPassword}
      />
      <div className="ts-transfer-actions">
        <Button type="button" loading={busy} disabled={!exportEnabled(form)} onClick={() => void start()}>
          Exportar…
        </Button>
      </div>
    </Card>
  );
}

function ImportCard() {
  const organizations = useVaultStore((s) => s.organizations);
  const collections = useVaultStore((s) => s.collections);
  const [password, setPassword] = useState("");
  const [choice, setChoice] = useState({ organizationId: "", collectionId: "" });
  const { busy, run } = useAction({ toast: "importar" });
  const usable = usableOrganizations(organizations);
  const target = importTarget(choice, organizations, collections);
  const orgCollections = collections.filter((c) => target.organizationId !== "" && c.organizationId === target.organizationId);

  async function start() {
    const path = await openFileDialog(importDialogOptions()).catch(toastFailure);
    if (typeof path !== "string") return;
    await run(async () => {
      const imported = await api.importVault(importInput(path, { password, ...choice }, organizations, collections));
      notify.success(`${imported} itens importados`);
      setPassword("");
      await vaultStore.getState().load();
    });
  }

  return (
    <Card className="ts-transfer-card">
      <h2 className="ts-transfer-title">Importar</h2>
      <p className="ts-transfer-text">
        JSON exportado pelo Tessary (web ou Linux) ou por outro gerenciador compatível, CSV de gerenciador de senhas ou CSV de senhas do Chrome, Edge
        e Firefox.
      </p>
      <PasswordField label="Senha do arquivo (se for protegido)" value={password} onValueChange={setPassword} />
      {usable.length > 0 && (
        <div className="ts-transfer-targets">
          <Field label="Importar para">
            {(id, aria) => (
              <SelectInput
                id={id}
                {...aria}
                value={target.organizationId}
                onChange={(e) => setChoice({ organizationId: e.target.value, collectionId: "" })}
              >
                <option value="">Cofre pessoal</option>
                {usable.map((org) => (
                  <option key={org.id} value={org.id}>
                    {org.name}
                  </option>
                ))}
              </SelectInput>
            )}
          </Field>
          <Field label="Coleção" hint={target.organizationId !== "" ? "As pastas do arquivo não são usadas na organização." : undefined}>
            {(id, aria) => (
              <SelectInput
                id={id}
                {...aria}
                value={target.collectionId}
                disabled={target.organizationId === ""}
                onChange={(e) => setChoice({ organizationId: target.organizationId, collectionId: e.target.value })}
              >
                <option value="">Sem coleção</option>
                {orgCollections.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </SelectInput>
            )}
          </Field>
        </div>
      )}
      <div className="ts-transfer-actions">
        <Button type="button" variant="outline" loading={busy} onClick={() => void start()}>
          Escolher arquivo…
        </Button>
      </div>
    </Card>
  );
}
