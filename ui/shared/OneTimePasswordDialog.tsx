import { useState } from "react";
import { Button, Dialog } from "../kit";
import { copyWithToast } from "./copy";
import "./panel.css";

export type OneTimePassword = { user: string; password: string };

/**
 * A server user's password, shown once. Until it was copied, every way of
 * leaving (the button, Escape, the backdrop) asks first: one stray key must
 * not lose the only copy. A new password is guarded anew.
 */
export function OneTimePasswordDialog({
  shown,
  title,
  lead,
  leaveLabel,
  onLeave,
}: {
  shown: OneTimePassword | null;
  title: string;
  lead: string;
  leaveLabel: string;
  onLeave: () => void;
}) {
  const [copiedFor, setCopiedFor] = useState<OneTimePassword | null>(null);
  const copied = shown !== null && copiedFor === shown;
  const copy = async () => {
    if (shown && (await copyWithToast(shown.password, "Senha", "copiar a senha"))) setCopiedFor(shown);
  };
  return (
    <Dialog
      open={shown !== null}
      onClose={onLeave}
      title={title}
      guardClose={!copied}
      guardText="Esta senha não será mostrada de novo. Copie ou anote antes de fechar."
      footer={
        <Button type="button" onClick={onLeave}>
          {leaveLabel}
        </Button>
      }
    >
      <p className="ts-dialog-text">{lead}</p>
      <div className="ts-secret ts-secret-left selectable">
        <div>Usuário: {shown?.user}</div>
        <div>Senha: {shown?.password}</div>
      </div>
      <Button type="button" variant="outline" size="sm" onClick={() => void copy()}>
        Copiar senha
      </Button>
    </Dialog>
  );
}
