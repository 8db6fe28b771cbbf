import { useMemo, useReducer, useRef, type FormEvent } from "react";
import { api } from "../api/api";
import { errorDetails, errorMessage, isAppError } from "../api/errors";
import type { LoginResult, TwoFactor } from "../api/types";
import {
  Button,
  Field,
  FormError,
  Notice,
  PasswordField,
  SECURITY_KEY_ONLY,
  TWO_FACTOR_AUTHENTICATOR,
  TWO_FACTOR_EMAIL,
  TextInput,
  TwoFactorCode,
  preferredTwoFactorMethod,
  usableTwoFactorMethods,
  useRefusal,
  type TwoFactorMethod,
} from "../kit";
import { firstRefusal, loginSchema, trimWhiteSpace, twoFactorCodeSchema, validateInput } from "../validation";
import { EmailVerifyForm } from "./EmailVerifyForm";

export type LoginFormProps = {
  purpose: string;
  initialEmail?: string;
  defaultServer?: string;
  showServer?: boolean;
  onSuccess: (result: LoginResult) => void | Promise<void>;
};

interface Membership {
  slug: string;
  name?: string | null;
}

/** The form's steps, each with what only it shows. */
type Step =
  | { name: "credentials" }
  | { name: "twoFactor"; providers: TwoFactorMethod[]; emailHint: string | null }
  | { name: "tenant"; memberships: Membership[] }
  | { name: "sso"; notice: string | null }
  | { name: "ssoPassword" }
  | { name: "verifyEmail" };

/** What the user types, kept across the steps. */
interface Fields {
  email: string;
  password: string;
  server: string;
  tenantSlug: string | null;
  provider: TwoFactorMethod;
  token: string;
  remember: boolean;
  workspace: string;
}

interface LoginState extends Fields {
  step: Step;
  error: string | null;
  busy: boolean;
}

type LoginAction =
  | { type: "edit"; change: Partial<Fields> }
  /** A request leaves: the last refusal goes, the buttons wait. */
  | { type: "send" }
  /** The request answered, well or not. */
  | { type: "answered" }
  /** A command's failure; null drops it, as a refusal of the typed values takes its place. */
  | { type: "refused"; error: string | null }
  | { type: "step"; step: Step }
  /** Another step opens afresh, without the last refusal. */
  | { type: "open"; step: Step }
  | { type: "twoFactor"; providers: TwoFactorMethod[]; emailHint: string | null }
  | { type: "ssoSignedIn"; email: string; tenantSlug: string | null };

const credentials: Step = { name: "credentials" };

function loginReducer(state: LoginState, action: LoginAction): LoginState {
  switch (action.type) {
    case "edit":
      return { ...state, ...action.change };
    case "send":
      return { ...state, error: null, busy: true };
    case "answered":
      return { ...state, busy: false };
    case "refused":
      return { ...state, error: action.error };
    case "step":
      return { ...state, step: action.step };
    case "open":
      return { ...state, step: action.step, error: null };
    case "twoFactor":
      return {
        ...state,
        step: { name: "twoFactor", providers: action.providers, emailHint: action.emailHint },
        provider: preferredTwoFactorMethod(action.providers),
      };
    case "ssoSignedIn":
      return { ...state, email: action.email, tenantSlug: action.tenantSlug, password: "", step: { name: "ssoPassword" } };
  }
}

const workspacePattern = /^(?:[a-z0-9-]{2,100}|[0-9a-f-]{36})$/;

/** What the shown step's fields are checked with before it sends them. */
type Typed = Pick<Fields, "email" | "password" | "tenantSlug" | "token" | "workspace"> & { step: Step };

/** The first rule the shown step's fields break, or null. */
function stepRefusal({ step, email, password, tenantSlug, token, workspace }: Typed): string | null {
  switch (step.name) {
    case "credentials":
      return firstRefusal(loginSchema, { email, password, tenantSlug: tenantSlug ?? undefined });
    case "twoFactor":
      return firstRefusal(twoFactorCodeSchema, { token });
    case "sso":
      return workspacePattern.test(trimWhiteSpace(workspace).toLowerCase()) ? null : "Informe o endereço do workspace (ex.: minha-empresa)";
    case "ssoPassword":
      return password === "" ? "Digite a senha mestra" : null;
    default:
      return null;
  }
}

/** Signs in to a Tessary account during setup; the sign-in stays pending on the native side. */
export function LoginForm({ purpose, initialEmail = "", defaultServer, showServer = false, onSuccess }: LoginFormProps) {
  const [state, dispatch] = useReducer(loginReducer, null, (): LoginState => ({
    step: credentials,
    email: initialEmail,
    password: "",
    server: defaultServer ?? "",
    tenantSlug: null,
    provider: TWO_FACTOR_AUTHENTICATOR,
    token: "",
    remember: true,
    workspace: "",
    error: null,
    busy: false,
  }));
  const { step, email, password, server, tenantSlug, provider, token, remember, workspace, error, busy } = state;
  const edit = (change: Partial<Fields>) => dispatch({ type: "edit", change });
  const setError = (message: string) => dispatch({ type: "refused", error: message });
  const typed = useMemo(() => ({ step, email, password, tenantSlug, token, workspace }), [step, email, password, tenantSlug, token, workspace]);
  const { refusal, refuse, clear } = useRefusal(typed, stepRefusal);
  // A refusal of the typed values takes the place of a command's failure until it is corrected.
  const refuseTyped = (message: string) => {
    dispatch({ type: "refused", error: null });
    refuse(message);
  };
  // A request leaving, or another step opening afresh, drops the last refusal.
  const send = () => {
    clear();
    dispatch({ type: "send" });
  };
  const open = (next: Step) => {
    clear();
    dispatch({ type: "open", step: next });
  };
  const shownError = refusal ?? error;
  const ssoWait = useRef(0);

  const serverUrl = showServer ? server : undefined;

  const signIn = async (slug?: string, twoFactor?: TwoFactor) => {
    send();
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
          dispatch({ type: "twoFactor", providers: usable, emailHint: typeof details.emailHint === "string" ? details.emailHint : null });
        }
      } else if (code === "TENANT_SELECTION_REQUIRED") {
        dispatch({
          type: "step",
          step: { name: "tenant", memberships: Array.isArray(details.memberships) ? (details.memberships as Membership[]) : [] },
        });
      } else if (code === "SSO_REQUIRED") {
        dispatch({ type: "step", step: { name: "sso", notice: "Seu workspace exige entrar pelo SSO da empresa." } });
      } else if (code === "EMAIL_NOT_VERIFIED") {
        dispatch({ type: "step", step: { name: "verifyEmail" } });
      } else {
        setError(errorMessage(failure));
      }
    } finally {
      dispatch({ type: "answered" });
    }
  };

  const submitCredentials = (e: FormEvent) => {
    e.preventDefault();
    const refused = stepRefusal(typed);
    if (refused) {
      refuseTyped(refused);
      return;
    }
    void signIn();
  };

  const submitCode = (e: FormEvent) => {
    e.preventDefault();
    const checked = validateInput(twoFactorCodeSchema, { token });
    if (!checked.ok) {
      refuseTyped(checked.error);
      return;
    }
    void signIn(undefined, { provider, token: checked.data.token, remember });
  };

  const chooseTenant = (slug: string) => {
    edit({ tenantSlug: slug });
    dispatch({ type: "step", step: credentials });
    void signIn(slug);
  };

  const submitSso = async (e: FormEvent) => {
    e.preventDefault();
    const refused = stepRefusal(typed);
    if (refused) {
      refuseTyped(refused);
      return;
    }
    const tenant = trimWhiteSpace(workspace).toLowerCase();
    send();
    const mine = ++ssoWait.current;
    try {
      const result = await api.ssoLogin({ tenant, purpose, serverUrl });
      if (mine !== ssoWait.current) return;
      dispatch({ type: "ssoSignedIn", email: result.email, tenantSlug: result.tenantSlug });
    } catch (failure) {
      if (mine === ssoWait.current) setError(errorMessage(failure));
    } finally {
      if (mine === ssoWait.current) dispatch({ type: "answered" });
    }
  };

  // Leaving the SSO wait drops its answer: one that arrives later must not
  // pull the form back into the SSO password step.
  const leaveSso = () => {
    ssoWait.current += 1;
    dispatch({ type: "answered" });
    open(credentials);
  };

  const submitSsoPassword = async (e: FormEvent) => {
    e.preventDefault();
    const refused = stepRefusal(typed);
    if (refused) {
      refuseTyped(refused);
      return;
    }
    send();
    try {
      await onSuccess(await api.ssoPassword(password));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      dispatch({ type: "answered" });
    }
  };

  const serverField = showServer && (
    <Field label="Servidor" hint="Altere só se sua empresa usa uma instalação própria do Tessary.">
      {(id, aria) => <TextInput id={id} {...aria} value={server} onChange={(e) => edit({ server: e.target.value })} />}
    </Field>
  );

  if (step.name === "verifyEmail") {
    return (
      <EmailVerifyForm
        email={trimWhiteSpace(email).toLowerCase()}
        purpose={purpose}
        serverUrl={serverUrl}
        onVerified={() => {
          dispatch({ type: "step", step: credentials });
          void signIn();
        }}
        onBack={() => open(credentials)}
      />
    );
  }

  if (step.name === "twoFactor") {
    const hint =
      provider === TWO_FACTOR_EMAIL
        ? `Enviamos o código para ${step.emailHint ?? "seu e-mail"}.`
        : "Digite o código de 6 dígitos do app autenticador.";
    return (
      <form className="ts-form" onSubmit={submitCode} autoComplete="off" noValidate>
        <TwoFactorCode
          methods={step.providers}
          method={provider}
          onMethodChange={(method) => edit({ provider: method })}
          code={token}
          onCodeChange={(code) => edit({ token: code })}
          hint={hint}
          autoFocus
        />
        <label className="ts-check">
          <input type="checkbox" checked={remember} onChange={(e) => edit({ remember: e.target.checked })} />
          Lembrar este computador por 30 dias
        </label>
        <FormError error={shownError} />
        <Button type="submit" loading={busy}>
          Verificar
        </Button>
      </form>
    );
  }

  if (step.name === "tenant") {
    return (
      <div className="ts-form">
        <p className="ts-step-lead">Sua conta participa de mais de um workspace. Qual deseja usar?</p>
        {step.memberships.map((m) => (
          <button key={m.slug} type="button" className="ts-membership" disabled={busy} onClick={() => chooseTenant(m.slug)}>
            <span>{m.name || m.slug}</span>
            <span className="ts-mono ts-choice-text">{m.slug}</span>
          </button>
        ))}
        <FormError error={shownError} />
      </div>
    );
  }

  if (step.name === "sso") {
    return (
      <form className="ts-form" onSubmit={submitSso} autoComplete="off" noValidate>
        {step.notice && <Notice tone="primary">{step.notice}</Notice>}
        {serverField}
        <Field label="Endereço do workspace" hint="É o mesmo endereço do cofre web: de minha-empresa.tessary.com.br, digite só minha-empresa.">
          {(id, aria) => (
            <TextInput
              id={id}
              {...aria}
              autoFocus
              placeholder="minha-empresa"
              value={workspace}
              onChange={(e) => edit({ workspace: e.target.value })}
            />
          )}
        </Field>
        <p className="ts-step-lead">O navegador abre o login da sua empresa. Ao terminar, volte para o Tessary para digitar a senha mestra.</p>
        <FormError error={shownError} />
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

  if (step.name === "ssoPassword") {
    return (
      <form className="ts-form" onSubmit={submitSsoPassword} autoComplete="off" noValidate>
        <Notice tone="success">Login pelo SSO concluído como {email}.</Notice>
        <PasswordField
          label="Senha mestra"
          hint="O SSO confirma quem você é; a senha mestra é o que abre o cofre."
          autoFocus
          value={password}
          onValueChange={(value) => edit({ password: value })}
        />
        <FormError error={shownError} />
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
        {(id, aria) => <TextInput id={id} {...aria} type="email" required value={email} onChange={(e) => edit({ email: e.target.value })} />}
      </Field>
      <PasswordField label="Senha mestra" required value={password} onValueChange={(value) => edit({ password: value })} />
      <FormError error={shownError} />
      <Button type="submit" loading={busy}>
        Entrar
      </Button>
      <Button type="button" variant="outline" onClick={() => open({ name: "sso", notice: null })}>
        Entrar com o SSO da empresa
      </Button>
    </form>
  );
}
