import { useMemo, useState, type FormEvent } from "react";
import { api } from "../api/api";
import { errorDetails, errorMessage, hasErrorCode } from "../api/errors";
import {
  Button,
  Dialog,
  FormError,
  PasswordField,
  SECURITY_KEY_ONLY,
  TWO_FACTOR_AUTHENTICATOR,
  TWO_FACTOR_EMAIL,
  TwoFactorCode,
  notify,
  preferredTwoFactorMethod,
  usableTwoFactorMethods,
  useAction,
  useRefusal,
  type TwoFactorMethod,
} from "../kit";
import { statusStore } from "../stores/status";
import { firstRefusal, twoFactorCodeSchema, unlockSchema } from "../validation";

// A refusal without a method list asks for the authenticator app.
function methodsOf(failure: unknown): TwoFactorMethod[] {
  const { providers } = errorDetails(failure);
  return Array.isArray(providers) ? usableTwoFactorMethods(providers) : [TWO_FACTOR_AUTHENTICATOR];
}

/** The first rule the typed values break: the code's once one is asked for, else the password's. */
function typedRefusal({ password, code, asked }: { password: string; code: string; asked: boolean }): string | null {
  return asked ? firstRefusal(twoFactorCodeSchema, { token: code }) : firstRefusal(unlockSchema, { password });
}

/** Signs the open account vault in again when its session can no longer be used. */
export function RelogInDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [methods, setMethods] = useState<TwoFactorMethod[] | null>(null);
  const [method, setMethod] = useState<TwoFactorMethod>(TWO_FACTOR_AUTHENTICATOR);
  const { busy, error, setError, run } = useAction();
  const typed = useMemo(() => ({ password, code, asked: methods !== null }), [password, code, methods]);
  const { refusal, refuse, clear } = useRefusal(typed, typedRefusal);
  // The SSO button's own busy flag; its failure shows where the password's does.
  const sso = useAction({ onError: (failure) => setError(errorMessage(failure)) });

  // The typed master password and code live only while the dialog is open.
  const close = () => {
    setPassword("");
    setCode("");
    setMethods(null);
    setError(null);
    clear();
    onClose();
  };

  const resumed = () => {
    notify.success("Sincronização retomada");
    close();
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    clear();
    const refused = typedRefusal(typed);
    if (refused) {
      refuse(refused);
      return;
    }
    await run(async () => {
      try {
        const twoFactor = methods ? { provider: method, token: code, remember: true } : undefined;
        statusStore.getState().setSync(await api.relogin(password, twoFactor));
        resumed();
      } catch (failure) {
        // Asking for the second factor is the next step, not a failure.
        if (!hasErrorCode(failure, "TWO_FACTOR_REQUIRED")) throw failure;
        const offered = methodsOf(failure);
        if (offered.length === 0) {
          setError(SECURITY_KEY_ONLY);
          return;
        }
        setMethods(offered);
        setMethod(preferredTwoFactorMethod(offered));
      }
    });
  };

  const signInSso = async () => {
    setError(null);
    clear();
    await sso.run(async () => {
      statusStore.getState().setSync(await api.reloginSso());
      resumed();
    });
  };

  return (
    <Dialog open={open} onClose={close} title="Entrar na Conta Tessary">
      <form className="ts-form" onSubmit={submit} autoComplete="off" noValidate>
        <PasswordField label="Senha mestra" autoFocus required value={password} onValueChange={setPassword} />
        {methods && (
          <TwoFactorCode
            methods={methods}
            method={method}
            onMethodChange={setMethod}
            code={code}
            onCodeChange={setCode}
            hint={method === TWO_FACTOR_EMAIL ? "Código enviado por e-mail." : "Código do app autenticador."}
          />
        )}
        <FormError error={refusal ?? error} />
        <Button type="submit" loading={busy}>
          Entrar
        </Button>
        <Button type="button" variant="outline" loading={sso.busy} onClick={signInSso}>
          Entrar com o SSO da empresa
        </Button>
      </form>
    </Dialog>
  );
}
