import { useRef, useState, type FormEvent, type ReactNode } from "react";
import { Button } from "./Button";
import { FormError } from "./FormError";
import { Dialog } from "./Dialog";
import { PasswordField } from "./password-fields";
import { useAction } from "./use-action";

export type PasswordConfirmDialogProps = {
  open: boolean;
  title: ReactNode;
  description?: ReactNode;
  confirmLabel: ReactNode;
  danger?: boolean;
  /** The confirm button stays disabled until a password is typed. */
  needsPassword?: boolean;
  onClose: () => void;
  /** Runs the sensitive action with the typed password; a rejection is shown in the dialog. */
  onConfirm: (password: string) => Promise<unknown>;
};

/** Asks for the master password before a sensitive action. The password lives only while the dialog is open. */
export function PasswordConfirmDialog(props: PasswordConfirmDialogProps) {
  const { open, title, description, confirmLabel, danger, needsPassword = false, onClose, onConfirm } = props;
  const form = useRef<HTMLFormElement>(null);
  const [password, setPassword] = useState("");
  // The user retypes: the field, not the button that was pressed.
  const refocus = () => form.current?.querySelector<HTMLInputElement>("input")?.focus();
  const { busy, error, setError, run } = useAction({ onError: refocus });

  const close = () => {
    setPassword("");
    setError(null);
    onClose();
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (password === "") {
      setError("Digite a senha mestra");
      return;
    }
    await run(async () => {
      await onConfirm(password);
      setPassword("");
    });
  };

  return (
    <Dialog open={open} onClose={close} title={title}>
      <form ref={form} className="ts-form" autoComplete="off" noValidate onSubmit={submit}>
        {description && <div className="ts-dialog-text">{description}</div>}
        <PasswordField label="Senha mestra" value={password} autoFocus onValueChange={setPassword} />
        <FormError error={error} />
        <div className="ts-form-actions">
          <Button type="button" variant="outline" onClick={close}>
            Cancelar
          </Button>
          <Button type="submit" variant={danger ? "danger" : "primary"} loading={busy} disabled={needsPassword && password === ""}>
            {confirmLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
