import { useState, type FormEvent } from "react";
import { api } from "../api/api";
import { errorMessage, isAppError } from "../api/errors";
import { Button, Dialog, Field, PasswordField, TextInput, notify } from "../kit";
import { ErrorNotice } from "../setup/ChoiceCard";
import { statusStore } from "../stores/status";
import { twoFactorCodeSchema, unlockSchema, validateInput } from "../validation";

function providersOf(failure: unknown): number[] {
  const details = isAppError(failure) ? failure.details : undefined;
  const list = details && typeof details === "object" ? (details as { providers?: unknown }).providers : undefined;
  return Array.isArray(list) ? list.filter((p): p is number => typeof p === "number") : [0];
}

/** Signs the open account vault in again when its session can no longer be used. */
export function RelogInDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [providers, setProviders] = useState<number[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [ssoBusy, setSsoBusy] = useState(false);

  // The typed master password and code live only while the dialog is open.
  const close = () => {
    setPassword("");
    setCode("");
    setProviders(null);
    setError(null);
    onClose();
  };

  const resumed = () => {
    notify.success("Sincronização retomada");
    close();
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    const checked = providers ? validateInput(twoFactorCodeSchema, { token: code }) : validateInput(unlockSchema, { password });
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    setBusy(true);
    try {
      const twoFactor = providers ? { provider: providers.includes(0) ? 0 : 1, token: code, remember: true } : undefined;
      statusStore.getState().setSync(await api.relogin(password, twoFactor));
      resumed();
    } catch (failure) {
      if (isAppError(failure) && failure.code === "TWO_FACTOR_REQUIRED") setProviders(providersOf(failure));
      else setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const sso = async () => {
    setError(null);
    setSsoBusy(true);
    try {
      statusStore.getState().setSync(await api.reloginSso());
      resumed();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setSsoBusy(false);
    }
  };

  return (
    <Dialog open={open} onClose={close} title="Entrar na Conta Tessary">
      <form className="ts-form" onSubmit={submit} autoComplete="off" noValidate>
        <PasswordField label="Senha mestra" autoFocus required value={password} onValueChange={setPassword} />
        {providers && (
          <Field
            label="Código de verificação"
            hint={providers.includes(0) ? "Código do app autenticador." : "Código enviado por e-mail."}
          >
            {(id, aria) => (
              <TextInput
                id={id}
                {...aria}
                inputMode="numeric"
                autoComplete="one-time-code"
                required
                value={code}
                onChange={(e) => setCode(e.target.value)}
              />
            )}
          </Field>
        )}
        <ErrorNotice error={error} />
        <Button type="submit" loading={busy}>
          Entrar
        </Button>
        <Button type="button" variant="outline" loading={ssoBusy} onClick={sso}>
          Entrar com o SSO da empresa
        </Button>
      </form>
    </Dialog>
  );
}
