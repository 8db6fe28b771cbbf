import { FileWarning, Paperclip } from "lucide-react";
import { useState } from "react";
import { api, openFileDialog, saveFileDialog } from "../api";
import type { AttachmentView } from "../api/types";
import { Badge, Button, Dialog, Icon, notify, useLoad, notifyFailure } from "../kit";
import { useStatusStore } from "../stores";
import { addOutcome, attachmentStateLabels, deleteWarning } from "./states";
import "./attachments.css";

export interface AttachmentsPanelProps {
  itemId: string;
  /** The user may change the item. */
  canWrite: boolean;
  /** The item is in the trash. */
  deleted: boolean;
}

/**
 * "add", an attachment id being saved or deleted, or null. One mark for the
 * panel, not useAction's one work at a time: an add and a save run side by
 * side, the latest press shows busy, and whichever work ends frees the mark.
 */
type Busy = string | null;
const ADD = "add";

/**
 * The item's attached files: add, save a decrypted copy, delete. The native
 * side encrypts, stores and synchronises; the panel only picks paths and
 * shows each file's state.
 */
export function AttachmentsPanel(props: AttachmentsPanelProps) {
  // Another item starts afresh: no list, nothing busy, no question open; answers for the last one are dropped.
  return <ItemAttachments key={props.itemId} {...props} />;
}

function ItemAttachments({ itemId, canWrite, deleted }: AttachmentsPanelProps) {
  // No status or no storage yet: nothing says the tables are missing.
  const available = useStatusStore((s) => s.status?.storage?.attachments ?? true);
  // A list that cannot be read shows as empty.
  const attachments = useLoad(() => api.attachments(itemId).catch((): AttachmentView[] => []), itemId);
  const { data: list, set: setList } = attachments;
  const [busy, setBusy] = useState<Busy>(null);
  const [confirming, setConfirming] = useState<AttachmentView | null>(null);

  if (list === null) return null;
  const canAdd = canWrite && available && !deleted;
  // An editor on a workspace still without the attachment tables sees why
  // adding is not offered, even with nothing listed.
  const explainsUnavailable = canWrite && !deleted && !available;
  if (list.length === 0 && !canAdd && !explainsUnavailable) return null;

  // Runs one press's work under its mark; a failure is a toast saying what could not be done.
  const marked = async (mark: string, action: string, work: () => Promise<void>) => {
    setBusy(mark);
    try {
      await work();
    } catch (failure) {
      notifyFailure(action, failure);
    } finally {
      setBusy(null);
    }
  };

  const add = async () => {
    const path = await openFileDialog({ title: "Anexar arquivo", multiple: false, directory: false });
    if (typeof path !== "string") return;
    const before = list;
    await marked(ADD, "adicionar o anexo", async () => {
      const answer = await api.addAttachment(itemId, path);
      setList(answer);
      const outcome = addOutcome(before, answer);
      if (outcome.tone === "error") notify.error(outcome.text);
      else notify.success(outcome.text);
    });
  };

  const save = async (attachment: AttachmentView) => {
    const path = await saveFileDialog({ title: "Salvar anexo", defaultPath: attachment.fileName });
    if (typeof path !== "string") return;
    await marked(attachment.id, "salvar o anexo", async () => {
      await api.saveAttachment(itemId, attachment.id, path);
      notify.success(`“${attachment.fileName}” salvo`);
      // Saving leaves a copy here, so a cloud-only file now reads "cached".
      if (attachment.state === "synced") attachments.reload();
    });
  };

  const remove = (attachment: AttachmentView) =>
    marked(attachment.id, "excluir o anexo", async () => {
      const answer = await api.deleteAttachment(itemId, attachment.id);
      setList(answer);
      notify.success("Anexo excluído");
      setConfirming(null);
    });

  return (
    <section className="ts-attachments" aria-labelledby={`ts-attachments-${itemId}`}>
      <div className="ts-attachments-head">
        <h3 id={`ts-attachments-${itemId}`} className="ts-section-heading">
          Anexos
        </h3>
        {canAdd && (
          <Button type="button" variant="ghost" size="sm" loading={busy === ADD} onClick={() => void add()}>
            {busy !== ADD && <Icon name="plus" />}
            Adicionar
          </Button>
        )}
      </div>
      {!available && (
        <p className="ts-attachments-warning">Anexos aguardam o administrador atualizar o servidor da rede (Configurações › Armazenamento).</p>
      )}
      {list.length === 0 ? (
        <p className="ts-attachments-empty">Nenhum anexo. Arquivos até 100 MB, cifrados como o resto do cofre.</p>
      ) : (
        <ul className="ts-attachments-list">
          {list.map((a) => (
            <AttachmentRow
              key={a.id}
              attachment={a}
              busy={busy === a.id}
              canWrite={canWrite}
              onSave={() => void save(a)}
              onDelete={() => setConfirming(a)}
            />
          ))}
        </ul>
      )}
      <Dialog
        open={confirming !== null}
        onClose={() => setConfirming(null)}
        title={confirming ? `Excluir “${confirming.fileName}”?` : ""}
        footer={
          confirming && (
            <>
              <Button type="button" variant="outline" onClick={() => setConfirming(null)}>
                Cancelar
              </Button>
              <Button type="button" variant="danger" loading={busy === confirming.id} onClick={() => void remove(confirming)}>
                Excluir
              </Button>
            </>
          )
        }
      >
        {confirming && <p>{deleteWarning(confirming.state)}</p>}
      </Dialog>
    </section>
  );
}

function AttachmentRow({
  attachment: a,
  busy,
  canWrite,
  onSave,
  onDelete,
}: {
  attachment: AttachmentView;
  busy: boolean;
  canWrite: boolean;
  onSave: () => void;
  onDelete: () => void;
}) {
  const badge = attachmentStateLabels[a.state];
  return (
    <li className="ts-attachment">
      {a.readable ? (
        <Paperclip size={16} aria-hidden="true" focusable={false} className="ts-attachment-icon" />
      ) : (
        <span role="img" aria-label="Sem chave" className="ts-attachment-icon ts-attachment-nokey">
          <FileWarning size={16} aria-hidden="true" focusable={false} />
        </span>
      )}
      <div className="ts-attachment-main">
        <div className="ts-attachment-name selectable" title={a.fileName}>
          {a.fileName}
        </div>
        <div className="ts-attachment-meta">
          <span>{a.sizeName}</span>
          {badge && <Badge tone={badge.tone}>{badge.label}</Badge>}
          {a.state === "rejected" && a.error && <span className="ts-attachment-error">{a.error}</span>}
        </div>
      </div>
      {a.state === "pending_upload" && (
        <span role="img" aria-label="Aguardando envio" className="ts-attachment-pending">
          <Icon name="cloud" />
        </span>
      )}
      <Button
        type="button"
        variant="ghost"
        size="icon"
        aria-label={`Salvar ${a.fileName}`}
        title="Salvar o arquivo decifrado"
        disabled={!a.readable}
        loading={busy}
        onClick={onSave}
      >
        {!busy && <Icon name="download" />}
      </Button>
      {canWrite && (
        <Button type="button" variant="ghost" size="icon" aria-label={`Excluir ${a.fileName}`} onClick={onDelete}>
          <Icon name="trash" />
        </Button>
      )}
    </li>
  );
}
