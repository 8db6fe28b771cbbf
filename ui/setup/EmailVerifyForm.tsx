import { useMemo, useState, type FormEvent } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import { Button, Field, FormError, Icon, Notice, TextInput, notify, useAction, useRefusal } from "../kit";
import { emailCodeSchema, firstRefusal, validateInput } from "../validation";

export type EmailVerifyFormProps = {
  email: string;
  purpose: string;
  serverUrl?: string;
  onVerified: () => void;
  onBack?: () => void;
};

/** Confirms an account's e-mail with the 8-digit code the server sent. */
export function EmailVerifyForm({ email, purpose, serverUrl, onVerified, onBack }: EmailVerifyFormProps) {
  const [code, setCode] = useState("");
  const { busy, error, setError, run } = useAction();
  // A failed resend speaks in the same place as a failed code.
  const resending = useAction({ onError: (failure) => setError(errorMessage(failure)) });
  const typed = useMemo(() => ({ code }), [code]);
  const { refusal, refuse, clear } = useRefusal(typed, (values) => firstRefusal(emailCodeSchema, values));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    clear();
    const checked = validateInput(emailCodeSchema, typed);
    if (!checked.ok) {
      setError(null);
      refuse(checked.error);
      return;
    }
    await run(async () => {
      await api.verifyEmail({ email, code: checked.data.code, purpose, serverUrl });
      notify.success("E-mail confirmado");
      onVerified();
    });
  };

  const resend = async () => {
    await resending.run(async () => {
      await api.resendVerification({ email, purpose, serverUrl });
      setCode("");
      setError(null);
      clear();
      notify.success("Se a conta ainda não foi confirmada, enviamos um novo código. O anterior deixou de valer.");
    });
  };

  return (
    <form className="ts-form" onSubmit={submit} autoComplete="off" noValidate>
      <Notice tone="primary">
        <Icon name="mail" /> Enviamos um código de 8 dígitos para <strong>{email}</strong>. Digite-o aqui para confirmar o e-mail. Ele vale por 24
        horas.
      </Notice>
      <Field label="Código de verificação" hint="Está no e-mail, no formato 1234-5678.">
        {(id, aria) => (
          <TextInput
            id={id}
            {...aria}
            inputMode="numeric"
            autoComplete="one-time-code"
            autoFocus
            required
            maxLength={12}
            placeholder="1234-5678"
            className="ts-mono"
            value={code}
            onChange={(e) => setCode(e.target.value.replace(/[^0-9\s-]/g, "").slice(0, 12))}
          />
        )}
      </Field>
      <FormError error={refusal ?? error} />
      <Button type="submit" loading={busy}>
        Confirmar e-mail
      </Button>
      <div className="ts-row-buttons">
        {onBack ? (
          <Button type="button" variant="ghost" onClick={onBack}>
            Voltar
          </Button>
        ) : (
          <span />
        )}
        <Button type="button" variant="outline" loading={resending.busy} onClick={resend}>
          Reenviar código
        </Button>
      </div>
    </form>
  );
}
