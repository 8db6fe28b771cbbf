import type { AppStatus, UpdateStatus } from "../api/types";

/** The top-level screens, by name. */
export type RouteName = "loading" | "mandatory-update" | "setup" | "main" | "unlock" | "start-failed";

export interface RouteInput {
  loading: boolean;
  update: UpdateStatus | null;
  status: AppStatus | null;
}

/** The one screen to show: the first rule that holds. */
export function chooseRoute({ loading, update, status }: RouteInput): RouteName {
  if (loading) return "loading";
  if (update?.mandatory) return "mandatory-update";
  if (!status) return "start-failed";
  if (!status.setupComplete || status.storage === null) return "setup";
  if (status.unlockedProfileId) return "main";
  return "unlock";
}

export const START_FAILED_PREFIX = "Não foi possível iniciar o Tessary: ";
