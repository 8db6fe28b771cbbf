import { FakeBridge } from "../bridge/fake-bridge";
import type { AppStatus, ProfileSummary } from "../api/types";
import { initialStatusState, statusStore } from "./status";

export { deferred } from "../bridge/fake-bridge";

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
}

/** A fake bridge that accepts event registrations and can deliver events to them. */
export function eventBridge(): FakeBridge {
  let nextEventId = 100;
  return new FakeBridge()
    .answer("plugin:event|listen", () => nextEventId++)
    .answer("plugin:event|unlisten", () => null)
    .install();
}

/** Delivers an event to every live registration for it. */
export function emit(bridge: FakeBridge, event: string, payload: unknown): void {
  for (const call of bridge.calls) {
    if (call.command !== "plugin:event|listen" || call.args.event !== event) continue;
    bridge.fire(call.args.handler as number, { event, id: 1, payload });
  }
}

export function commandCalls(bridge: FakeBridge, command: string) {
  return bridge.calls.filter((c) => c.command === command);
}

export function profile(id: string, syncEnabled = false): ProfileSummary {
  return {
    id,
    email: `${id}@exemplo.com.br`,
    name: null,
    syncEnabled,
    serverUrl: null,
    tenantSlug: null,
    lastSyncAt: null,
    hasRecovery: false,
  };
}

export function appStatus(change: Partial<AppStatus> = {}): AppStatus {
  return {
    version: "1.0.4",
    setupComplete: true,
    storage: { mode: "sqlite", location: "/d/vault.db", pendingMigrations: [], attachments: true, attachmentsFolder: null },
    profiles: [profile("p1")],
    unlockedProfileId: null,
    lastProfileId: "p1",
    accountServerUrl: "https://conta.tessary.com.br",
    settings: {
      autoLockMinutes: 10,
      lockOnSessionLock: true,
      clipboardClearSeconds: 30,
      syncIntervalMinutes: 5,
      theme: "system",
      startWithWindows: false,
      updateChannel: "stable",
      updatesEnabled: true,
      globalShortcut: "Ctrl+Alt+N",
      closeToTray: true,
      showIcons: true,
      shortcutPresets: ["", "Ctrl+Alt+N", "Ctrl+Shift+Space", "Ctrl+Alt+Space", "Ctrl+Shift+K"],
    },
    pendingLogin: null,
    sync: { state: "idle", lastSyncAt: null, message: null, pending: 0, conflicts: 0, report: null },
    ...change,
  };
}

/** Puts `status` in the status store as the root holds it once the first answer came, for the screens that read it. */
export function showStatus(status: AppStatus): AppStatus {
  statusStore.setState({ ...initialStatusState, loading: false, status });
  return status;
}
