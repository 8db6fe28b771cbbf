import type { ComponentType } from "react";
import type { AppStatus } from "../api/types";
import { unlockedSyncEnabled } from "../stores/status";
import { useVaultStore } from "../stores/vault";
import { LoadingState, Notice } from "../kit";
import { useUnlockedLayoutEvents } from "./use-events";

export interface ScreenProps {
  status: AppStatus;
}

// The three screens the root routes to, by name. Each is a placeholder
// until its own screen replaces it here.

function SetupWizard(_props: ScreenProps) {
  return (
    <section className="ts-shell-center" data-screen="setup">
      <h1>Configuração do Tessary</h1>
    </section>
  );
}

function UnlockScreen(_props: ScreenProps) {
  return (
    <section className="ts-shell-center" data-screen="unlock">
      <h1>Desbloquear o cofre</h1>
    </section>
  );
}

function MainShell({ status }: ScreenProps) {
  useUnlockedLayoutEvents(unlockedSyncEnabled(status));
  const loaded = useVaultStore((s) => s.loaded);
  const error = useVaultStore((s) => s.error);
  if (!loaded) return <LoadingState label="Abrindo o cofre" />;
  return (
    <section data-screen="main">
      {error ? <Notice tone="danger" role="alert">{error}</Notice> : <h1>Cofre</h1>}
    </section>
  );
}

export const routeScreens: Record<"setup" | "main" | "unlock", ComponentType<ScreenProps>> = {
  setup: SetupWizard,
  main: MainShell,
  unlock: UnlockScreen,
};
