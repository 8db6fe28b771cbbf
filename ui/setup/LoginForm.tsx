import { useRef, useState, type FormEvent } from "react";
import { api } from "../api/api";
import { errorDetails, errorMessage, isAppError } from "../api/errors";
import type { LoginResult, TwoFactor } from "../api/types";
import {
  Button,
  Field,
  Notice,
  PasswordField,
  SECURITY_KEY_ONLY,
  TWO_FACTOR_AUTHENTICATOR,
  TWO_FACTOR_EMAIL,
  TextInput,
  TwoFactorCode,
  preferredTwoFactorMethod,
  usableTwoFactorMethods,
  type TwoFactorMethod,
} from "../kit";
import { loginSchema, trimWhiteSpace, twoFactorCodeSchema, validateInput } from "../validation";
import { ErrorNotice } from "../shared/ChoiceCard";
import { EmailVerifyForm } from "./EmailVerifyForm";

export type LoginFormProps = {
  purpose: string;
  initialEmail?: string;
  defaultServer?: string;
  showServer?: boolean;
  onSuccess: (result: LoginResult) => void | Promise<void>;
};

type Mode = "credentials" | "twoFactor" | "tenant" | "sso" | "ssoPassword" | "verifyEmail";

interface Membership {
  slug: string;
  name?: string | null;
}

const workspacePattern = /^(?:[a-z0-9-]{2,100}|[0-9a-f-]{36})$/;

/** Signs in to a Tessary account during setup; the sign-in stays pending on the native side. */
export function LoginForm({ purpose, initialEmail = "", defaultServer, showServer = false, onSuccess }: LoginFormProps) {
  const [mode, setMode] = useState<Mode>("credentials");
  const [email, setEmail] = useState(initialEmail);
  const [password, setPassword] = useState("");
  const [server, setServer] = useState(defaultServer ?? "");
  const [tenantSlug, setTenantSlug] = useState<string | null>(null);
  const [providers, setProviders] = useState<TwoFactorMethod[]>([]);
  const [provider, setProvider] = useState<TwoFactorMethod>(TWO_FACTOR_AUTHENTICATOR);
  const [emailHint, setEmailHint] = useState<string | null>(null);
  const [token, setToken] = useState("");
  const [remember, setRemember] = useState(true);
  const [memberships, setMemberships] = useState<Membership[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [workspace, setWorkspace] = useState("");
  const [ssoNotice, setSsoNotice] = useState<string | null>(null);
  const ssoWait = useRef(0);

  const serverUrl = showServer ? server : undefined;

  const signIn = async (slug?: string, twoFactor?: TwoFactor) => {
    setError(null);
    setBusy(true);
    try {
      const result = await api.login({
        email,
        password,
        tenantSlug: slug ?? tenantSlug ?? undefined,
        twoFactor,
        purpose,
        serverUrl,
      });
      await onSuccess(result);
    } catch (failure) {
      const code = isAppError(failure) ? failure.code : null;
      const details = errorDetails(failure);
      if (code === "TWO_FACTOR_REQUIRED") {
        // A server may repeat a method; each is offered once.
        const usable = usableTwoFactorMethods(Array.isArray(details.providers) ? details.providers : []);
        if (usable.length === 0) {
          setError(SECURITY_KEY_ONLY);
        } else {
          setProviders(usable);
          setProvider(preferredTwoFactorMethod(usable));
          setEmailHint(typeof details.emailHint === "string" ? details.emailHint : null);
          setMode("twoFactor");
        }
      } else if (code === "TENANT_SELECTION_REQUIRED") {
        setMemberships(Array.isArray(details.memberships) ? (details.memberships as Membership[]) : []);
        setMode("tenant");
      } else if (code === "SSO_REQUIRED") {
        setSsoNotice("Seu workspace exige entrar pelo SSO da empresa.");
        setMode("sso");
      } else if (code === "EMAIL_NOT_VERIFIED") {
        setMode("verifyEmail");
      } else {
        setError(errorMessage(failure));
      }
    } finally {
      setBusy(false);
    }
  };

  const submitCredentials = (e: FormEvent) => {
    e.preventDefault();
    const checked = validateInput(loginSchema, { email, password, tenantSlug: tenantSlug ?? undefined });
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    void signIn();
  };

  const submitCode = (e: FormEvent) => {
    e.preventDefault();
    const checked = validateInput(twoFactorCodeSchema, { token });
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    void signIn(undefined, { provider, token: checked.data.token, remember });
  };

  const chooseTenant = (slug: string) => {
    setTenantSlug(slug);
    setMode("credentials");
    void signIn(slug);
  };

  const submitSso = async (e: FormEvent) => {
    e.preventDefault();
    const tenant = trimWhiteSpace(workspace).toLowerCase();
    if (!workspacePattern.test(tenant)) {
      setError("Informe o endereço do workspace (ex.: minha-empresa)");
      return;
    }
    setError(null);
    setBusy(true);
    const mine = ++ssoWait.current;
    try {
      const result = await api.ssoLogin({ tenant, purpose, serverUrl });
      if (mine !== ssoWait.current) return;
      setEmail(result.email);
      setTenantSlug(result.tenantSlug);
      setPassword("");
      setMode("ssoPassword");
    } catch (failure) {
      if (mine === ssoWait.current) setError(errorMessage(failure));
    } finally {
      if (mine === ssoWait.current) setBusy(false);
    }
  };

  // Leaving the SSO wait drops its answer: one that arrives later must not
  // pull the form back into the SSO password step.
  const leaveSso = () => {
    ssoWait.current += 1;
    setBusy(false);
    setError(null);
    setMode("credentials");
  };

  const submitSsoPassword = async (e: FormEvent) => {
    e.preventDefault();
    if (password === "") {
      setError("Digite a senha mestra");
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await onSuccess(await api.ssoPassword(password));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const serverField = showServer && (
    <Field label="Servidor" hint="Altere só se sua empresa usa uma instalação própria do Tessary.">
      {(id, aria) => <TextInput id={id} {...aria} value={server} onChange={(e) => setServer(e.target.value)} />}
    </Field>
  );

  if (mode === "verifyEmail") {
    return (
      <EmailVerifyForm
        email={trimWhiteSpace(email).toLowerCase()}
        purpose={purpose}
        serverUrl={serverUrl}
        onVerified={() => {
          setMode("credentials");
          void signIn();
        }}
        onBack={() => {
          setError(null);
          setMode("credentials");
        }}
      />
    );
  }

  if (mode === "twoFactor") {
    const hint =
      provider === TWO_FACTOR_EMAIL ? `Enviamos o código para ${emailHint ?? "seu e-mail"}.` : "Digite o código de 6 dígitos do app autenticador.";
    return (
      <form className="ts-form" onSubmit={submitCode} autoComplete="off" noValidate>
        <TwoFactorCode
          methods={providers}
          method={provider}
          onMethodChange={setProvider}
          code={token}
          onCodeChange={setToken}
          hint={hint}
          autoFocus
        />
        <label className="ts-check">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
          Lembrar este computador por 30 dias
        </label>
        <ErrorNotice error={error} />
        <Button type="submit" loading={busy}>
          Verificar
        </Button>
      </form>
    );
  }

  if (mode === "tenant") {
    return (
      <div className="ts-form">
        <p className="ts-step-lead">Sua conta participa de mais de um workspace. Qual deseja usar?</p>
        {memberships.map((m) => (
          <button key={m.slug} type="button" className="ts-membership" disabled={busy} onClick={() => chooseTenant(m.slug)}>
            <span>{m.name || m.slug}</span>
            <span className="ts-mono ts-choice-text">{m.slug}</span>
          </button>
        ))}
        <ErrorNotice error={error} />
      </div>
    );
  }

  if (mode === "sso") {
    return (
      <form className="ts-form" onSubmit={submitSso} autoComplete="off" noValidate>
        {ssoNotice && <Notice tone="primary">{ssoNotice}</Notice>}
        {serverField}
        <Field label="Endereço do workspace" hint="É o mesmo endereço do cofre web: de minha-empresa.tessary.com.br, digite só minha-empresa.">
          {(id, aria) => (
            <TextInput id={id} {...aria} autoFocus placeholder="minha-empresa" value={workspace} onChange={(e) => setWorkspace(e.target.value)} />
          )}
        </Field>
        <p className="ts-step-lead">O navegador abre o login da sua empresa. Ao terminar, volte para o Tessary para digitar a senha mestra.</p>
        <ErrorNotice error={error} />
        <div className="ts-row-buttons">
          <Button type="button" variant="ghost" onClick={leaveSso}>
            Voltar
          </Button>
          <Button type="submit" disabled={busy}>
            {busy ? "Aguardando o navegador…" : "Continuar no navegador"}
          </Button>
        </div>
      </form>
    );
  }

  if (mode === "ssoPassword") {
    return (
      <form className="ts-form" onSubmit={submitSsoPassword} autoComplete="off" noValidate>
        <Notice tone="success">Login pelo SSO concluído como {email}.</Notice>
        <PasswordField
          label="Senha mestra"
          hint="O SSO confirma quem você é; a senha mestra é o que abre o cofre."
          autoFocus
          value={password}
          onValueChange={setPassword}
        />
        <ErrorNotice error={error} />
        <Button type="submit" loading={busy}>
          Abrir o cofre
        </Button>
      </form>
    );
  }

  return (
    <form className="ts-form" onSubmit={submitCredentials} autoComplete="off" noValidate>
      {serverField}
      <Field label="E-mail">
        {(id, aria) => <TextInput id={id} {...aria} type="email" required value={email} onChange={(e) => setEmail(e.target.value)} />}
      </Field>
      <PasswordField label="Senha mestra" required value={password} onValueChange={setPassword} />
      <ErrorNotice error={error} />
      <Button type="submit" loading={busy}>
        Entrar
      </Button>
      <Button
        type="button"
        variant="outline"
        onClick={() => {
          setError(null);
          setSsoNotice(null);
          setMode("sso");
        }}
      >
        Entrar com o SSO da empresa
      </Button>
    </form>
  );
}
