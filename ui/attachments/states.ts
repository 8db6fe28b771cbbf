import type { AttachmentView } from "../api/types";
import type { Tone } from "../theme";

export type AttachmentState = AttachmentView["state"];

/** Badge of each attachment state: its tone and the words shown. */
export const attachmentStateLabels: Record<AttachmentState, { tone: Tone; label: string }> = {
  local: { tone: "muted", label: "Neste cofre" },
  pending_upload: { tone: "warning", label: "Aguardando envio" },
  synced: { tone: "primary", label: "Na nuvem" },
  cached: { tone: "success", label: "Disponível offline" },
  pending_delete: { tone: "warning", label: "Excluindo" },
  rejected: { tone: "danger", label: "Não enviado" },
};

export type AddOutcome = { tone: "success"; text: string } | { tone: "error"; text: string };

/**
 * The toast after an add. Only the attachments the answer brings that the
 * list before it did not hold are judged: an older attachment the server
 * refused long ago says nothing about the file just sent.
 */
export function addOutcome(before: readonly AttachmentView[], after: readonly AttachmentView[]): AddOutcome {
  const known = new Set(before.map((a) => a.id));
  const refused = after.find((a) => !known.has(a.id) && a.state === "rejected");
  if (refused) return { tone: "error", text: `Anexo guardado aqui, mas não enviado: ${refused.error || "recusado pelo servidor"}` };
  return { tone: "success", text: "Anexo adicionado" };
}

/** The delete confirmation's text: a file only in this vault is gone from here alone. */
export function deleteWarning(state: AttachmentState): string {
  return state === "local"
    ? "O arquivo é apagado deste cofre. Não dá para desfazer."
    : "O arquivo é apagado deste computador e da Conta Tessary (no cofre web e nos outros dispositivos).";
}
