import { useState } from "react";
import { adminApi, checkSsoSettings, errorMessage, SSO_AUTHORITY_EXAMPLE, type SsoSettingsForm } from "../api";
import {
  AdminPageHeader,
  Badge,
  Button,
  Card,
  Field,
  Icon,
  LoadingState,
  PasswordInput,
  Switch,
  TabPanel,
  Tabs,
  TextInput,
  notify,
  useAction,
  useLoad,
} from "../kit";
import { copyWithToast } from "../shared/copy";
import { ScimPanel } from "./ScimPanel";
import { savedWithSwitch, secretMask, ssoBodyOf, ssoFormOf, type SsoRecord } from "./sso";
import { ConfirmDialog, ErrorNotice } from "./parts";
import "./admin.css";

/** Single sign-on and provisioning, on two tabs. */
export function AdminSso() {
  const [tab, setTab] = useState<"sso" | "scim">("sso");
  const tabs = [
    { id: "sso", label: "Login único (SSO)" },
    { id: "scim", label: "Provisionamento (SCIM)" },
  ] as const;
  return (
    <div className="ts-page ts-admin-page">
      <AdminPageHeader
        title={
          <>
            SSO e SCIM <Badge tone="warning">Beta</Badge>
          </>
        }
        description="Conecte o provedor de identidade da empresa para login único e provisionamento automático de usuários."
      />
      <Tabs tabs={tabs} selected={tab} onSelect={setTab} label="SSO e SCIM" idBase="sso" />
      <TabPanel idBase="sso" selected={tab}>
        {tab === "sso" ? <SsoPanel /> : <ScimPanel />}
      </TabPanel>
    </div>
  );
}

type Busy = "test" | "save" | "delete" | null;

/** What the server holds, and the form it fills. */
interface SsoPage {
  record: SsoRecord | null;
  form: SsoSettingsForm;
}

async function loadSso(): Promise<SsoPage> {
  const record = ((await adminApi.sso<SsoRecord>()) ?? {}) as SsoRecord;
  return { record, form: ssoFormOf(record) };
}

export function SsoPanel() {
  const { running, error, setError, run } = useAction<"test" | "save">();
  // A failed load speaks where a failed save does.
  const page = useLoad(loadSso, "sso", { onError: setError });
  // After a failed first load the form starts empty, as for a workspace without SSO.
  const { record, form } = page.data ?? { record: null, form: ssoFormOf(null) };
  const setForm = (change: (form: SsoSettingsForm) => SsoSettingsForm) =>
    page.data ? page.update((shown) => ({ ...shown, form: change(shown.form) })) : page.set({ record: null, form: change(form) });
  const [issuer, setIssuer] = useState<string | null>(null);
  // A failed removal is a toast over the question, which stays open.
  const removal = useAction({ toast: "remover o SSO" });
  const busy: Busy = removal.busy ? "delete" : running;
  const [asking, setAsking] = useState(false);

  // Saves wait for the reload, so their button stays busy until the page shows what the server holds.
  const load = () => loadSso().then(page.set, (failure: unknown) => setError(errorMessage(failure)));

  const send = async (values: SsoSettingsForm, then?: () => Promise<void>): Promise<boolean> => {
    setError(null);
    const checked = checkSsoSettings(values);
    if (!checked.ok) {
      setError(checked.message);
      return false;
    }
    return run(async () => {
      await adminApi.saveSso(ssoBodyOf(checked.value));
      notify.success(checked.value.enabled ? "SSO salvo e habilitado" : "SSO salvo");
      await then?.();
    }, "save");
  };

  const save = () => send(form, load);

  const toggle = async (enabled: boolean) => {
    if (!record?.Data) return setForm((f) => ({ ...f, enabled }));
    // The switch saves what the server holds with the new value; the fields
    // being edited stay as typed until "Salvar".
    if (await send(savedWithSwitch(record, enabled))) {
      page.update((shown) => ({ record: { ...record, Enabled: enabled }, form: { ...shown.form, enabled } }));
    }
  };

  const test = async () => {
    setIssuer(null);
    await run(async () => {
      setIssuer(await adminApi.ssoTest(form.authority));
    }, "test");
  };

  const remove = async () => {
    await removal.run(async () => {
      await adminApi.deleteSso();
      notify.success("SSO removido");
      setAsking(false);
      await load();
    });
  };

  // Only the first reading, unanswered yet: a save after a failed one keeps the form, its button busy.
  if (page.data === null && page.loading) return <LoadingState label="Carregando SSO" />;
  const configured = Boolean(record?.Data);
  const edit = (key: keyof SsoSettingsForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));
  return (
    <div className="ts-admin-form ts-admin-sso">
      <Card className="ts-admin-status-card">
        <Icon name="shield-check" className={record?.Enabled ? "ts-tone-text-success" : "ts-muted"} aria-hidden="true" />
        <div className="ts-admin-status-main">
          <div className="ts-admin-section-title">
            {configured ? `SSO configurado via OIDC${record?.Enabled ? "" : " (desligado)"}` : "SSO ainda não configurado"}
          </div>
          <p className="ts-admin-section-description">Os membros entram pelo provedor da empresa usando o endereço do workspace.</p>
        </div>
        <span className="ts-muted">Habilitado</span>
        <Switch checked={form.enabled} label="SSO habilitado" disabled={busy !== null} onChange={(next) => void toggle(next)} />
      </Card>
      <ol className="ts-admin-steps">
        <li>
          <span className="ts-admin-step-number">01</span>
          <div className="ts-admin-step-body">
            <h3 className="ts-admin-section-title">Cadastre esta URL de callback no provedor</h3>
            <div className="ts-admin-copy-line">
              <code className="ts-admin-mono ts-selectable">{record?.CallbackUrl ?? ""}</code>
              <Button
                type="button"
                variant="ghost"
                size="icon"
                aria-label="Copiar URL de callback"
                onClick={() => void copyWithToast(record?.CallbackUrl ?? "", "URL de callback")}
              >
                <Icon name="copy" />
              </Button>
            </div>
          </div>
        </li>
        <li>
          <span className="ts-admin-step-number">02</span>
          <div className="ts-admin-step-body">
            <h3 className="ts-admin-section-title">Informe os dados do provedor</h3>
            <Field label="Identificador SSO">
              {(id, aria) => <TextInput id={id} {...aria} placeholder="suaempresa" value={form.ssoIdentifier} onChange={edit("ssoIdentifier")} />}
            </Field>
            <Field label="Authority URL">
              {(id, aria) => <TextInput id={id} {...aria} placeholder={SSO_AUTHORITY_EXAMPLE} value={form.authority} onChange={edit("authority")} />}
            </Field>
            <Field label="Client ID">{(id, aria) => <TextInput id={id} {...aria} value={form.clientId} onChange={edit("clientId")} />}</Field>
            <Field label="Client Secret" hint={record?.Data?.ClientSecret ? "Deixe como está para manter o atual." : undefined}>
              {(id, aria) => (
                <PasswordInput
                  id={id}
                  {...aria}
                  autoComplete="off"
                  value={form.clientSecret}
                  onFocus={() => form.clientSecret === secretMask && setForm((f) => ({ ...f, clientSecret: "" }))}
                  onChange={edit("clientSecret")}
                />
              )}
            </Field>
          </div>
        </li>
        <li>
          <span className="ts-admin-step-number">03</span>
          <div className="ts-admin-step-body">
            <h3 className="ts-admin-section-title">Teste antes de exigir SSO</h3>
            <p className="ts-admin-section-description">
              Confere a configuração pública do provedor. Depois, entre uma vez pelo SSO e só então ative a política Apenas SSO.
            </p>
            <div className="ts-admin-toolbar">
              <Button type="button" variant="outline" disabled={form.authority === ""} loading={busy === "test"} onClick={() => void test()}>
                Testar conexão
              </Button>
              {issuer !== null && (
                <span className="ts-tone-text-success" role="status">
                  <Icon name="circle-check" aria-hidden="true" /> Provedor respondeu: {issuer}
                </span>
              )}
            </div>
          </div>
        </li>
      </ol>
      <ErrorNotice error={error} />
      <div className="ts-form-actions ts-admin-footer">
        {configured && (
          <Button type="button" variant="ghost" className="ts-tone-text-danger" loading={busy === "delete"} onClick={() => setAsking(true)}>
            Remover SSO
          </Button>
        )}
        <Button type="button" loading={busy === "save"} onClick={() => void save()}>
          Salvar
        </Button>
      </div>
      <ConfirmDialog
        open={asking}
        title="Remover o SSO?"
        text="Os membros voltam a entrar só com e-mail e senha mestra. Se a política Apenas SSO estiver ativa, desative-a antes."
        confirmLabel="Remover"
        busy={busy === "delete"}
        onClose={() => setAsking(false)}
        onConfirm={() => void remove()}
      />
    </div>
  );
}
