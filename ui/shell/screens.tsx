import type { ComponentType } from "react";
import type { AppStatus } from "../api/types";
import { MainShell } from "../main/MainShell";
import { SetupWizard } from "../setup/SetupWizard";
import { UnlockScreen } from "../unlock/UnlockScreen";

export interface ScreenProps {
  status: AppStatus;
}

/** The three screens the root routes to, by name. */
export const routeScreens: Record<"setup" | "main" | "unlock", ComponentType<ScreenProps>> = {
  setup: SetupWizard,
  main: MainShell,
  unlock: UnlockScreen,
};
