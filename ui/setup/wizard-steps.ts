import type { AppStatus } from "../api/types";

export type WizardStepId = "welcome" | "storage" | "vault" | "prefs";

export const wizardSteps: ReadonlyArray<{ id: WizardStepId; label: string }> = [
  { id: "welcome", label: "Boas-vindas" },
  { id: "storage", label: "Armazenamento" },
  { id: "vault", label: "Cofre" },
  { id: "prefs", label: "Preferências" },
];

/** The step a status points at, so an interrupted setup resumes where it stood. */
export function resolveWizardStep(status: AppStatus, started: boolean): WizardStepId {
  if (!status.storage) return started || status.setupComplete ? "storage" : "welcome";
  const pending = !status.setupComplete && !!status.pendingLogin;
  if (!status.unlockedProfileId && (status.profiles.length === 0 || pending)) return "vault";
  return "prefs";
}

export const autoLockChoices = [1, 5, 10, 15, 30, 60] as const;

/** As the settings' own choice of the same time reads it, so one choice has one form. */
export function minutesLabel(minutes: number): string {
  return `${minutes} min`;
}
