import { type ReactNode } from "react";
import { Button, Dialog, FormError } from "../kit";

/**
 * A page's or a panel's failure, when there is one. Each new refusal is
 * scrolled into view: it sits just above the action row that stays at the
 * bottom of the pane, which would otherwise cover it.
 */
export function ErrorNotice({ error }: { error: string | null }) {
  return <FormError error={error} className="ts-admin-lines" />;
}

/** A question before a change that cannot be taken back: "Cancelar" and a danger button. */
export function ConfirmDialog({
  open,
  title,
  text,
  confirmLabel,
  busy,
  onClose,
  onConfirm,
  children,
}: {
  open: boolean;
  title: string;
  text: ReactNode;
  confirmLabel: string;
  busy: boolean;
  onClose: () => void;
  onConfirm: () => void;
  children?: ReactNode;
}) {
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={title}
      footer={
        <>
          <Button type="button" variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="button" variant="danger" loading={busy} onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </>
      }
    >
      <p className="ts-dialog-text">{text}</p>
      {children}
    </Dialog>
  );
}
