import { api } from "../api/api";
import { notify, notifyFailure } from "../kit";
import { statusStore } from "../stores/status";

// The participle agrees with the label's noun, found by its first word;
// a label not listed (a custom field's own name, say) takes the masculine.
const copiedByNoun: Readonly<Record<string, string>> = {
  senha: "copiada",
  usada: "copiada", // a password history row: "Usada até …"
  notas: "copiadas",
  nota: "copiada",
  chave: "copiada",
  frase: "copiada",
  conta: "copiada",
  url: "copiada",
};

/** "copiado", "copiada" or "copiadas", agreeing with the label's noun. */
export function copiedWord(label: string): string {
  const noun = label.trim().split(/\s+/, 1)[0]?.toLocaleLowerCase("pt-BR") ?? "";
  return copiedByNoun[noun] ?? "copiado";
}

/** The clearing delay in words: "30 segundos", "1 minuto", "90 segundos". */
export function clipboardDelayText(seconds: number): string {
  if (seconds >= 60 && seconds % 60 === 0) {
    const minutes = seconds / 60;
    return minutes === 1 ? "1 minuto" : `${minutes} minutos`;
  }
  return seconds === 1 ? "1 segundo" : `${seconds} segundos`;
}

/** When the copied text leaves the clipboard, by the configured delay (the native side waits at least 5 s). */
export function clipboardNotice(seconds = statusStore.getState().status?.settings.clipboardClearSeconds): string {
  if (seconds === undefined || !Number.isFinite(seconds)) return "some da área de transferência em alguns segundos";
  return `some da área de transferência em ${clipboardDelayText(Math.max(5, Math.round(seconds)))}`;
}

/** The toast of a copied field: "Senha copiada — some da área de transferência em 30 segundos". */
export function copiedToastText(label: string, seconds?: number): string {
  return `${label} ${copiedWord(label)} — ${clipboardNotice(seconds)}`;
}

/**
 * Copies one stored field of an item. The native side reads the value from
 * the item and clears the clipboard later, so the page never holds it.
 */
export async function copyFieldToast(itemId: string, field: string, label: string): Promise<void> {
  try {
    await api.copyField(itemId, field);
  } catch (failure) {
    notifyFailure("copiar", failure);
    return;
  }
  notify.success(copiedToastText(label));
}

/**
 * Copies a text the page holds (a link, a token, a one-time code) and says so,
 * or why it failed, naming `action` ("copiar a senha"); true when copied.
 */
export async function copyWithToast(text: string, label: string, action = "copiar"): Promise<boolean> {
  try {
    await api.copyText(text);
  } catch (failure) {
    notifyFailure(action, failure);
    return false;
  }
  notify.success(`${label} ${copiedWord(label)}`);
  return true;
}
