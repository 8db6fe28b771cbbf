import type { AppStatus, UpdateStatus } from "../api/types";

/** The top-level screens, by name. */
export type RouteName = "loading" | "mandatory-update" | "setup" | "main" | "unlock" | "start-failed";

export interface RouteInput {
  loading: boolean;
  update: UpdateStatus | null;
  status: AppStatus | null;
  /** Why the last install failed, when its lock reloaded the page. */
  updateFailure?: string | null;
}

/** The one screen to show: the first rule that holds. */
export function chooseRoute({ loading, update, status, updateFailure = null }: RouteInput): RouteName {
  if (loading) return "loading";
  // A failed install locked the vault: the unlock screen says why first, and
  // the mandatory screen comes back after the unlock.
  const lockedByFailedUpdate = updateFailure !== null && !!status?.setupComplete && status.storage !== null && !status.unlockedProfileId;
  if (update?.mandatory && !lockedByFailedUpdate) return "mandatory-update";
  if (!status) return "start-failed";
  if (!status.setupComplete || status.storage === null) return "setup";
  if (status.unlockedProfileId) return "main";
  return "unlock";
}

export const START_FAILED_PREFIX = "Não foi possível iniciar o Tessary: ";
