import { useEffect, useState } from "react";
import { adminApi, errorMessage } from "../api";
import {
  AdminPageHeader,
  AdminSection,
  Badge,
  Button,
  Field,
  Icon,
  LoadingState,
  SelectInput,
  TextInput,
  notify,
  useAction,
  useRefusal,
  notifyFailure,
} from "../kit";
import { IpRestrictionPanel } from "./IpRestrictionPanel";
import {
  brandColorTokens,
  brandingForm,
  brandScopes,
  checkWorkspaceForm,
  contrastRatio,
  cultureChoices,
  defaultBrandColors,
  fontChoices,
  fontSizeChoices,
  tenantUpdate,
  type Tenant,
  type WorkspaceForm,
} from "./workspace";
import { ErrorNotice } from "./parts";
import "./admin.css";

type Choice = { value: string; label: string };
const options = (choices: readonly Choice[]) =>
  choices.map((c) => (
    <option key={c.value} value={c.value}>
      {c.label}
    </option>
  ));

/** The workspace's name, brand and language in one form, then the IP allow-list. */
export function AdminWorkspace() {
  const [tenant, setTenant] = useState<Tenant | null>(null);
  const [form, setForm] = useState<WorkspaceForm | null>(null);
  const [culture, setCulture] = useState({ chosen: "pt-BR", saved: "pt-BR" });
  const [loadError, setLoadError] = useState<string | null>(null);
  const { refusal: error, refuse: setError, clear: clearError } = useRefusal(form, (f) => (f ? checkWorkspaceForm(f) : null));
  const { busy: saving, run } = useAction({ onError: (failure) => setError(errorMessage(failure)) });

  useEffect(() => {
    void Promise.all([adminApi.tenant<Tenant>(), adminApi.profile<{ Culture?: string } | null>().catch(() => null)]).then(
      ([loaded, profile]) => {
        setTenant(loaded ?? {});
        setForm(brandingForm(loaded));
        const saved = profile?.Culture || "pt-BR";
        setCulture({ chosen: saved, saved });
        setLoadError(null);
      },
      (failure: unknown) => setLoadError(errorMessage(failure)),
    );
  }, []);

  if (form === null) {
    if (loadError !== null)
      return (
        <p className="ts-main-error" role="alert">
          {loadError}
        </p>
      );
    return <LoadingState label="Carregando configurações" />;
  }

  const set = <K extends keyof WorkspaceForm>(key: K, value: WorkspaceForm[K]) => setForm({ ...form, [key]: value });
  const setColor = (key: string, value: string) => {
    const colors = { ...form.colors };
    if (value) colors[key] = value;
    else delete colors[key];
    set("colors", colors);
  };

  const save = async () => {
    clearError();
    const problem = checkWorkspaceForm(form);
    if (problem) return setError(problem);
    await run(async () => {
      const body = tenantUpdate(form, tenant);
      const answer = await adminApi.updateTenant<Tenant>(body);
      setTenant({ ...tenant, name: answer?.name || body.name, settings: body.settings });
      if (culture.chosen !== culture.saved) {
        await adminApi.updateCulture(culture.chosen);
        setCulture({ chosen: culture.chosen, saved: culture.chosen });
      }
      notify.success("Configurações salvas");
    });
  };

  const primary = form.colors.primary || defaultBrandColors.primary;
  const ratio = contrastRatio(primary, "#ffffff");
  const customized = Object.values(form.colors).filter((v) => v !== "").length;
  const cultures = cultureChoices.some((c) => c.value === culture.saved)
    ? cultureChoices
    : [{ value: culture.saved, label: culture.saved }, ...cultureChoices];
  const logo = () =>
    adminApi.openWebAdmin("/admin/tenant-settings").catch((failure: unknown) => {
      notifyFailure("abrir a página no navegador", failure);
    });

  return (
    <div className="ts-page ts-admin-page">
      <AdminPageHeader title="Workspace" description="Nome, marca e preferências do workspace, e quem pode acessar por IP." />
      <form
        noValidate
        className="ts-admin-form"
        autoComplete="off"
        aria-label="Configurações do workspace"
        onSubmit={(e) => {
          e.preventDefault();
          if (!saving) void save();
        }}
      >
        <AdminSection title="Geral" description="Nome e identificação do workspace.">
          <div className="ts-admin-form">
            <Field label="Nome do workspace">
              {(id, aria) => (
                <TextInput
                  id={id}
                  {...aria}
                  required
                  maxLength={255}
                  placeholder="Nome da empresa"
                  value={form.name}
                  onChange={(e) => set("name", e.target.value)}
                />
              )}
            </Field>
            <Field label="Nome exibido no cofre" hint="Aparece na lateral e no cabeçalho. Vazio usa o nome do workspace.">
              {(id, aria) => (
                <TextInput
                  id={id}
                  {...aria}
                  maxLength={100}
                  placeholder={form.name || "Cofre da empresa"}
                  value={form.brandName}
                  onChange={(e) => set("brandName", e.target.value)}
                />
              )}
            </Field>
            <Field label="Identificador" hint="Usado no endereço do workspace. Para alterar, fale com o suporte.">
              {(id, aria) => <TextInput id={id} {...aria} readOnly className="ts-admin-mono" value={tenant?.slug ?? ""} />}
            </Field>
          </div>
        </AdminSection>
        <AdminSection title="Marca">
          <div className="ts-admin-form ts-admin-brand">
            <div className="ts-admin-toolbar">
              <strong>Logo</strong>
              <span className="ts-muted">PNG, SVG ou WEBP de até 512 KB, enviados pelo cofre web (claro e escuro).</span>
              <Button type="button" size="sm" variant="outline" onClick={() => void logo()}>
                Enviar logo no cofre web <Icon name="external-link" />
              </Button>
            </div>
            <div className="ts-admin-toolbar">
              <label htmlFor="brand-primary">Cor principal</label>
              <input id="brand-primary" type="color" value={primary.toLowerCase()} onChange={(e) => setColor("primary", e.target.value)} />
              <code className="ts-admin-mono">{primary}</code>
              {form.colors.primary ? (
                <Button type="button" size="sm" variant="ghost" onClick={() => setColor("primary", "")}>
                  Usar padrão
                </Button>
              ) : (
                <span className="ts-muted">padrão do Tessary</span>
              )}
              <span className="ts-admin-preview" style={{ background: primary, fontFamily: form.fontBody || undefined }} aria-hidden="true">
                {form.brandName.trim() || form.name.trim() || "Desbloquear"}
              </span>
            </div>
            {ratio < 4.5 && (
              <p className="ts-tone-text-warning" role="status">
                Contraste de {ratio.toFixed(1)}:1 com texto branco. Para botões legíveis, prefira um tom mais escuro (mínimo 4,5:1).
              </p>
            )}
            <div className="ts-admin-grid-2">
              <Field label="Fonte dos títulos">
                {(id, aria) => (
                  <SelectInput id={id} {...aria} value={form.fontHeading} onChange={(e) => set("fontHeading", e.target.value)}>
                    {options(fontChoices)}
                  </SelectInput>
                )}
              </Field>
              <Field label="Fonte do texto">
                {(id, aria) => (
                  <SelectInput id={id} {...aria} value={form.fontBody} onChange={(e) => set("fontBody", e.target.value)}>
                    {options(fontChoices)}
                  </SelectInput>
                )}
              </Field>
            </div>
            <Field label="Onde aplicar a marca" hint="Define onde as cores e o logo são aplicados.">
              {(id, aria) => (
                <SelectInput id={id} {...aria} value={form.scope} onChange={(e) => set("scope", e.target.value)}>
                  {options(brandScopes)}
                </SelectInput>
              )}
            </Field>
            <details>
              <summary>
                Ajuste fino de cores ({brandColorTokens.length} tokens){" "}
                {customized > 0 && <Badge tone="primary">{customized} personalizada(s)</Badge>}
              </summary>
              <ul className="ts-admin-color-list">
                {brandColorTokens.map((token) => {
                  const value = form.colors[token.key];
                  return (
                    <li key={token.key} className="ts-admin-color-row">
                      <input
                        id={`color-${token.key}`}
                        type="color"
                        value={(value || token.fallback).toLowerCase()}
                        onChange={(e) => setColor(token.key, e.target.value)}
                      />
                      <div className="ts-admin-status-main">
                        <label htmlFor={`color-${token.key}`}>
                          {token.label} {token.dark && <Badge>escuro</Badge>}
                        </label>
                        <div className="ts-admin-person-mail ts-admin-mono">{value || `padrão (${token.fallback})`}</div>
                      </div>
                      {value && (
                        <Button
                          type="button"
                          variant="ghost"
                          size="icon"
                          aria-label={`Restaurar ${token.label} para o padrão`}
                          onClick={() => setColor(token.key, "")}
                        >
                          <Icon name="rotate-ccw" />
                        </Button>
                      )}
                    </li>
                  );
                })}
              </ul>
            </details>
            <details>
              <summary>Ajuste fino de tipografia</summary>
              <div className="ts-admin-grid-2">
                <Field label="Tamanho base">
                  {(id, aria) => (
                    <SelectInput id={id} {...aria} value={form.fontSizeBase} onChange={(e) => set("fontSizeBase", e.target.value)}>
                      {options(
                        fontSizeChoices.some((c) => c.value === form.fontSizeBase)
                          ? fontSizeChoices
                          : [...fontSizeChoices, { value: form.fontSizeBase, label: `${form.fontSizeBase}px` }],
                      )}
                    </SelectInput>
                  )}
                </Field>
                <Field label="Escala tipográfica" hint="Fator entre os níveis de título (1 a 2). Vazio usa o padrão.">
                  {(id, aria) => (
                    <TextInput
                      id={id}
                      {...aria}
                      type="number"
                      min={1}
                      max={2}
                      // Any factor the rule takes, 1.33 included; the rule is the only check.
                      step="any"
                      placeholder="1.25"
                      value={form.fontSizeScale}
                      onChange={(e) => set("fontSizeScale", e.target.value)}
                    />
                  )}
                </Field>
              </div>
            </details>
          </div>
        </AdminSection>
        <AdminSection title="Idioma" description="Preferência da sua conta: vale para você, não para os outros membros.">
          <Field label="Idioma da conta" hint="Usado nos e-mails e no cofre web.">
            {(id, aria) => (
              <SelectInput id={id} {...aria} value={culture.chosen} onChange={(e) => setCulture({ ...culture, chosen: e.target.value })}>
                {options(cultures)}
              </SelectInput>
            )}
          </Field>
        </AdminSection>
        <ErrorNotice error={error} />
        <div className="ts-form-actions ts-admin-footer">
          <span className="ts-muted">Salva Geral, Marca e Idioma de uma vez.</span>
          <Button type="submit" loading={saving}>
            Salvar configurações
          </Button>
        </div>
      </form>
      <IpRestrictionPanel />
    </div>
  );
}
