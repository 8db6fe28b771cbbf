import { api } from "../api/api";
import type { SettingsInput, SyncStatus } from "../api/types";
import { notify, type ThemeSetting, notifyFailure } from "../kit";
import { latestGate } from "../stores/latest";
import { statusStore } from "../stores/status";
import { syncFailureText } from "../stores/sync-notices";

// Saves are not queued: a control can change again before the first answer.
// The answer to the last request is the one shown, whatever order they arrive in.
const saves = latestGate();

/** Sends one changed setting and shows the stored status; a refusal is a toast and changes nothing. */
export async function saveSetting(input: SettingsInput): Promise<void> {
  const fresh = saves.begin();
  try {
    const status = await api.updateSettings(input);
    if (fresh()) statusStore.getState().setStatus(status);
  } catch (failure) {
    notifyFailure("salvar a configuração", failure);
  }
}

/** The theme pickers' save: through the same ordering as every other setting. */
export function saveTheme(theme: ThemeSetting): Promise<void> {
  return saveSetting({ theme });
}

export type SyncToast = { kind: "success" | "info" | "warning" | "error"; text: string };

/** What "Sincronizar agora" says for the state the sync answered with. */
export function syncToast(sync: Pick<SyncStatus, "state" | "message">): SyncToast {
  switch (sync.state) {
    case "ok":
    case "idle":
      return { kind: "success", text: "Sincronizado" };
    case "busy":
    case "syncing":
      return { kind: "info", text: "Uma sincronização já está em andamento" };
    case "offline":
      return { kind: "warning", text: sync.message ?? "Sem conexão com a Conta Tessary" };
    case "needs_login":
      return { kind: "warning", text: "A sessão expirou: entre de novo para sincronizar" };
    default:
      return { kind: "error", text: sync.message ?? "A sincronização falhou" };
  }
}

/** Runs a sync, stores its status and says how it ended; the listing reloads on its status event. */
export async function syncNowAndReport(): Promise<void> {
  const sync = await statusStore.getState().syncNow((reason) => notify.error(syncFailureText(reason)));
  if (!sync) return;
  const toast = syncToast(sync);
  notify[toast.kind](toast.text);
}
