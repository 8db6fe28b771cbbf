import { useState, type FormEvent, type ReactNode } from "react";
import { errorMessage } from "../bridge/errors";
import { Button } from "./Button";
import { Notice } from "./containers";
import { Dialog } from "./Dialog";
import { PasswordField } from "./password-fields";

export type PasswordConfirmDialogProps = {
  open: boolean;
  title: ReactNode;
  description?: ReactNode;
  confirmLabel: ReactNode;
  danger?: boolean;
  onClose: () => void;
  /** Runs the sensitive action with the typed password; a rejection is shown in the dialog. */
  onConfirm: (password: string) => Promise<unknown>;
};

/** Asks for the master password before a sensitive action. The password lives only while the dialog is open. */
export function PasswordConfirmDialog({ open, title, description, confirmLabel, danger, onClose, onConfirm }: PasswordConfirmDialogProps) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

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
    setError(null);
    setBusy(true);
    try {
      await onConfirm(password);
      setPassword("");
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onClose={close} title={title}>
      <form noValidate className="ts-form" autoComplete="off" onSubmit={submit}>
        {description && <div className="ts-dialog-text">{description}</div>}
        <PasswordField label="Senha mestra" value={password} autoFocus onValueChange={setPassword} />
        {error && <Notice tone="danger">{error}</Notice>}
        <div className="ts-form-actions">
          <Button type="button" variant="outline" onClick={close}>
            Cancelar
          </Button>
          <Button type="submit" variant={danger ? "danger" : "primary"} loading={busy}>
            {confirmLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
