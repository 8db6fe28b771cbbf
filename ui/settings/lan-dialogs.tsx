import { useState } from "react";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { LanUserCreated } from "../api/types";
import { Button, Dialog, Notice, Switch, notify } from "../kit";

/**
 * The generated password of a new LAN user, shown once. Until it was copied,
 * Escape, the backdrop and the close button ask first: one stray key must
 * not lose the only copy.
 */
export function CreatedUserDialog({ created, onClose }: { created: LanUserCreated | null; onClose: () => void }) {
  const [copiedFor, setCopiedFor] = useState<LanUserCreated | null>(null);
  const copied = created !== null && copiedFor === created;
  const copy = async () => {
    if (!created) return;
    try {
      await api.copyText(created.password);
    } catch (failure) {
      notify.error(`Não foi possível copiar a senha: ${errorMessage(failure)}`);
      return;
    }
    setCopiedFor(created);
    notify.success("Senha copiada");
  };
  return (
    <Dialog
      open={created !== null}
      onClose={onClose}
      title="Usuário criado"
      guardClose={!copied}
      guardText="A senha deste usuário não será mostrada de novo. Copie ou anote antes de fechar."
      footer={
        <Button type="button" onClick={onClose}>
          Já anotei
        </Button>
      }
    >
      <p className="ts-dialog-text">No outro computador, escolha PostgreSQL no assistente e use estes dados. A senha não será mostrada de novo.</p>
      <p className="ts-mono">Usuário: {created?.name}</p>
      <p className="ts-mono">
        Senha: <span className="selectable">{created?.password}</span>
      </p>
      <Button type="button" variant="outline" size="sm" onClick={() => void copy()}>
        Copiar senha
      </Button>
    </Dialog>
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
