import { useMemo, useState } from "react";
import type { LanUserCreated } from "../api/types";
import { Button, Dialog, Notice, Switch } from "../kit";
import { OneTimePasswordDialog } from "../shared/OneTimePasswordDialog";

/** The generated password of a new LAN user, shown once. */
export function CreatedUserDialog({ created, onClose }: { created: LanUserCreated | null; onClose: () => void }) {
  const shown = useMemo(() => (created ? { user: created.name, password: created.password } : null), [created]);
  return (
    <OneTimePasswordDialog
      shown={shown}
      title="Usuário criado"
      lead="No outro computador, escolha PostgreSQL no assistente e use estes dados. A senha não será mostrada de novo."
      leaveLabel="Já anotei"
      onLeave={onClose}
    />
  );
}

export type DropUserDialogProps = {
  name: string | null;
  offerDeleteData: boolean;
  busy: boolean;
  onCancel: () => void;
  onConfirm: (deleteData: boolean) => void;
};

/**
 * The confirmation of a user's removal. Whether to delete the user's vaults
 * is asked anew each time: keeping the answer of a cancelled confirmation
 * would delete data at the next removal without the question being seen.
 */
export function DropUserDialog({ name, offerDeleteData, busy, onCancel, onConfirm }: DropUserDialogProps) {
  const [deleteData, setDeleteData] = useState(false);
  const [askedFor, setAskedFor] = useState<string | null>(null);
  if (name !== askedFor) {
    setAskedFor(name);
    setDeleteData(false);
  }
  const deleting = offerDeleteData && deleteData;
  return (
    <Dialog
      open={name !== null}
      onClose={onCancel}
      title={`Remover ${name ?? ""}?`}
      footer={
        <>
          <Button type="button" variant="outline" onClick={onCancel}>
            Cancelar
          </Button>
          <Button type="button" variant="danger" loading={busy} onClick={() => onConfirm(deleting)}>
            Remover
          </Button>
        </>
      }
    >
      <p className="ts-dialog-text">A pessoa deixa de conectar neste servidor.</p>
      {offerDeleteData && (
        <div className="ts-settings-inline">
          <Switch label="Apagar também os cofres deste usuário" checked={deleteData} onChange={setDeleteData} />
          <span>Apagar também os cofres deste usuário</span>
        </div>
      )}
      {deleting && <Notice tone="danger">Os itens dele serão apagados do servidor. Isto não pode ser desfeito.</Notice>}
    </Dialog>
  );
}
