// How a failed synchronisation reaches the user: one toast saying what
// failed, however many attempts repeat the same failure, until a sync
// succeeds or a different failure comes.
import type { SyncStatus } from "../api/types";
import { notify } from "../kit/toast";

/** The toast of a failed sync: what failed, then why. */
export function syncFailureText(reason: string): string {
  return `A sincronização falhou: ${reason}`;
}

// Ends with a failure the user should hear of. "needs_login" has its banner,
// "busy" (another computer of the workspace is syncing) is no failure.
const failedStates = new Set(["error", "offline", "blocked"]);

export interface SyncNotices {
  /** A status announced by the native side, after any sync. */
  status(sync: SyncStatus | null | undefined): void;
  /** A sync the user asked for was refused with this reason. */
  failed(reason: string): void;
  /** The user asks again: the next failure is told even if it is the same. */
  forget(): void;
}

export function createSyncNotices(show: (text: string) => void): SyncNotices {
  let told: string | null = null;
  const tell = (reason: string) => {
    const text = syncFailureText(reason);
    if (text === told) return;
    told = text;
    show(text);
  };
  return {
    status(sync) {
      if (!sync) return;
      if (sync.state === "ok") told = null;
      else if (failedStates.has(sync.state) && sync.message) tell(sync.message);
    },
    failed: tell,
    forget() {
      told = null;
    },
  };
}

export const syncNotices = createSyncNotices((text) => notify.error(text));
