import { useState } from "react";
import { adminApi } from "../api";
import { Button, Card, Dialog, Icon, LoadingState, Notice, formatDateTime, notify, useLoad, useAction } from "../kit";
import { copyWithToast } from "../shared/copy";
import { useAppStatus } from "../stores/status";
import { manageableOrganizations, type Organization } from "./members";
import { scimEndpoint } from "./sso";
import { ErrorNotice } from "./parts";

interface ScimState {
  HasToken?: boolean;
  LastUsedAt?: string | null;
}

interface Row {
  org: Organization;
  scim: ScimState | null;
}

async function loadRows(): Promise<Row[]> {
  const orgs = manageableOrganizations(await adminApi.organizations<Organization>());
  const states = await Promise.all(orgs.map((org) => adminApi.scim<ScimState>(org.Id).catch(() => null)));
  return orgs.map((org, i) => ({ org, scim: states[i] }));
}

export function ScimPanel() {
  const status = useAppStatus();
  const loaded = useLoad(loadRows, "scim");
  // A failed load lists no organization.
  const rows = loaded.error !== null ? [] : loaded.data;
  const { error, reload } = loaded;
  const { running: busy, run } = useAction<string>({ toast: "alterar o token SCIM" });
  const [token, setToken] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const endpoint = scimEndpoint(status);

  const generate = async (org: Organization) => {
    await run(async () => {
      const answer = await adminApi.scimToken<{ Token?: string }>(org.Id);
      setCopied(false);
      setToken(answer?.Token ?? "");
      reload();
    }, org.Id);
  };

  const revoke = async (org: Organization) => {
    await run(async () => {
      await adminApi.scimRevoke(org.Id);
      notify.success("Token SCIM revogado");
      reload();
    }, org.Id);
  };

  if (rows === null) return <LoadingState label="Carregando SCIM" />;
  return (
    <div className="ts-admin-form">
      <Card className="ts-admin-status-card">
        <div className="ts-admin-status-main">
          <div className="ts-admin-section-title">Endpoint SCIM</div>
          <div className="ts-admin-copy-line">
            <code className="ts-admin-mono ts-selectable">{endpoint}</code>
            <Button
              type="button"
              variant="ghost"
              size="icon"
              aria-label="Copiar endpoint SCIM"
              onClick={() => void copyWithToast(endpoint, "Endpoint")}
            >
              <Icon name="copy" />
            </Button>
          </div>
        </div>
      </Card>
      <ErrorNotice error={error} />
      {rows.length === 0 && !error && <Notice tone="primary">Você precisa ser Owner ou Admin de uma organização para gerenciar o SCIM.</Notice>}
      <ul className="ts-admin-access" aria-label="Organizações">
        {rows.map(({ org, scim }) => (
          <li key={org.Id} className="ts-admin-scim-row">
            <div className="ts-admin-status-main">
              <div className="ts-admin-person-name">{org.Name}</div>
              <div className="ts-admin-person-mail">
                {scim?.HasToken
                  ? `Token ativo · último uso ${scim.LastUsedAt ? formatDateTime(scim.LastUsedAt) : "ainda não usado"}`
                  : "Sem token: o provedor ainda não provisiona usuários aqui."}
              </div>
            </div>
            {org.Type === 0 ? (
              <div className="ts-admin-actions">
                {scim?.HasToken && (
                  <Button type="button" variant="ghost" className="ts-tone-text-danger" disabled={busy === org.Id} onClick={() => void revoke(org)}>
                    Revogar
                  </Button>
                )}
                <Button type="button" loading={busy === org.Id} onClick={() => void generate(org)}>
                  {scim?.HasToken ? "Gerar novo token" : "Gerar token"}
                </Button>
              </div>
            ) : (
              <span className="ts-muted">Só o Owner da organização gera o token</span>
            )}
          </li>
        ))}
      </ul>
      <Dialog
        open={token !== null}
        onClose={() => setToken(null)}
        title="Token SCIM"
        guardClose={!copied}
        guardText="O token não será mostrado de novo. Copie antes de fechar."
        footer={
          <Button type="button" onClick={() => (copied ? setToken(null) : undefined)} disabled={!copied}>
            Já guardei
          </Button>
        }
      >
        <p className="ts-dialog-text">Copie agora e cole no provedor de identidade: o token aparece só esta vez (o servidor guarda apenas o hash).</p>
        <div className="ts-admin-copy-line">
          <code className="ts-admin-mono ts-selectable">{token}</code>
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label="Copiar token"
            onClick={() => void copyWithToast(token ?? "", "Token").then((ok) => ok && setCopied(true))}
          >
            <Icon name="copy" />
          </Button>
        </div>
      </Dialog>
    </div>
  );
}
