import { describe, expect, it } from "vitest";
import type { AppStatus, UpdateStatus } from "../api/types";
import { appStatus } from "../stores/test-bridge";
import { chooseRoute, type RouteName } from "./routing";

const mandatory = { available: true, mandatory: true } as UpdateStatus;
const optional = { available: true, mandatory: false } as UpdateStatus;
const unlocked = appStatus({ unlockedProfileId: "p1" });

describe("chooseRoute", () => {
  it.each([
    ["loading wins over everything", true, mandatory, unlocked, "loading"],
    ["a mandatory update wins over an unlocked vault", false, mandatory, unlocked, "mandatory-update"],
    ["a mandatory update wins over the setup", false, mandatory, appStatus({ setupComplete: false }), "mandatory-update"],
    ["a mandatory update wins over a failed start", false, mandatory, null, "mandatory-update"],
    ["an optional update changes nothing", false, optional, unlocked, "main"],
    ["setup not complete", false, null, appStatus({ setupComplete: false }), "setup"],
    ["no storage shows the setup even with a vault open", false, null, appStatus({ storage: null, unlockedProfileId: "p1" }), "setup"],
    ["unlocked", false, null, unlocked, "main"],
    ["locked", false, null, appStatus(), "unlock"],
    ["no status after the first call", false, null, null, "start-failed"],
  ] as [string, boolean, UpdateStatus | null, AppStatus | null, RouteName][])("%s", (_label, loading, update, status, route) => {
    expect(chooseRoute({ loading, update, status })).toBe(route);
  });

  // An install whose lock reloaded the page failed: the unlock screen says why, the mandatory screen follows the unlock.
  it.each([
    ["locked, the unlock screen comes first", mandatory, appStatus(), "unlock"],
    ["unlocked, the mandatory screen comes back", mandatory, unlocked, "mandatory-update"],
    ["with no vault set up, the mandatory screen stays", mandatory, appStatus({ setupComplete: false }), "mandatory-update"],
    ["an optional update leaves the unlock screen", optional, appStatus(), "unlock"],
  ] as [string, UpdateStatus, AppStatus, RouteName][])("after a failed install, %s", (_label, update, status, route) => {
    expect(chooseRoute({ loading: false, update, status, updateFailure: "Não foi possível atualizar: falhou" })).toBe(route);
  });
});
