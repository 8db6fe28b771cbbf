import type { ComponentType } from "react";
import { UnlockScreen } from "../unlock/UnlockScreen";
import { lazyComponent, lazyModule } from "../kit/lazy";

// The unlock screen is in the start-up script; the unlocked layout (with the
// editor, the QR reader and the admin pages) and the first-start wizard are
// chunks of their own, loaded when shown.
export const mainShellModule = lazyModule(() => import("../main/MainShell"));
export const MainShellScreen = lazyComponent(() => mainShellModule.load().then((m) => m.MainShell));
export const SetupWizardScreen = lazyComponent(() => import("../setup/SetupWizard").then((m) => m.SetupWizard));

/** The three screens the root routes to, by name. */
export const routeScreens: Record<"setup" | "main" | "unlock", ComponentType> = {
  setup: SetupWizardScreen,
  main: MainShellScreen,
  unlock: UnlockScreen,
};
