import { useMemo, useState, type FormEvent } from "react";
import { api } from "../api/api";
import { carriedRecoveryCode } from "../api/errors";
import type { AppStatus } from "../api/types";
import { Button, Field, FormError, NewPasswordFields, TextInput, useAction, useRefusal } from "../kit";
import { RecoveryKitDialog } from "../shared/RecoveryKitDialog";
import { statusStore } from "../stores/status";
import { firstRefusal, recoveryCodeSchema, scalarLength } from "../validation";

export type RecoveryCodeFormProps = {
  profileId: string;
  email: string;
  onDone: (status: AppStatus) => void;
  onCancel: () => void;
};

/** Sets a new master password for a local vault with its recovery code, then shows the new code once. */
export function RecoveryCodeForm({ profileId, email, onDone, onCancel }: RecoveryCodeFormProps) {
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  // A recovery that failed after storing the new password still hands over
  // its new code (the old one no longer opens the vault): the kit shows it
  // all the same, and the status is read again once it is kept.
  const { busy, error, setError, run } = useAction({
    onError: (failure) => {
      const carried = carriedRecoveryCode(failure);
      if (carried === null) return;
      setResult({ recoveryCode: carried, status: null });
      clearFields();
    },
  });
  const [result, setResult] = useState<{ recoveryCode: string; status: AppStatus | null } | null>(null);
  const typed = useMemo(() => ({ code, password, confirm }), [code, password, confirm]);
  const { refusal, refuse, clear } = useRefusal(typed, (values) => firstRefusal(recoveryCodeSchema, values));
  const clearFields = () => {
    setCode("");
    setPassword("");
    setConfirm("");
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    clear();
    const refused = firstRefusal(recoveryCodeSchema, typed);
    if (refused) {
      refuse(refused);
      return;
    }
    await run(async () => {
      // Sent as typed: the native side reads lower case, blanks and hyphens itself.
      setResult(await api.vaultRecover({ profileId, code, newPassword: password }));
      clearFields();
    });
  };

  return (
    <form className="ts-form" onSubmit={submit} autoComplete="off" noValidate>
      <p className="ts-step-lead">Use o código do kit de recuperação para criar uma nova senha mestra.</p>
      <Field label="Código de recuperação">
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            autoFocus
            required
            className="ts-mono"
            placeholder="XXXX-XXXX-XXXX-…"
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
        )}
      </Field>
      <NewPasswordFields
        label="Nova senha mestra"
        hint="Mínimo de 12 caracteres."
        confirmLabel="Confirme a nova senha"
        password={password}
        confirm={confirm}
        onPasswordChange={setPassword}
        onConfirmChange={setConfirm}
      />
      <FormError error={refusal ?? error} />
      <div className="ts-row-buttons">
        <Button type="button" variant="outline" onClick={onCancel}>
          Voltar
        </Button>
        <Button type="submit" loading={busy} disabled={code === "" || scalarLength(password) < 12}>
          Redefinir senha mestra
        </Button>
      </div>
      <RecoveryKitDialog
        code={result?.recoveryCode ?? null}
        email={email}
        onClose={() => {
          const status = result?.status;
          setResult(null);
          if (status) onDone(status);
          else void statusStore.getState().refresh();
        }}
      />
    </form>
  );
}
