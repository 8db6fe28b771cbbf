import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { uninstallBridge } from "../bridge/fake-bridge";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, eventBridge, profile, settle } from "../stores/test-bridge";
import { vaultStore } from "../stores/vault";
import { warmUnlockedLayout } from "./warm-up";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  uninstallBridge();
  vaultStore.getState().reset();
});

// Run on the unlock screen, the warm-up must leave the page as it found it:
// nothing drawn, nothing asked of the program, no state of a vault.
describe("the unlocked layout's warm-up", () => {
  it.each([
    ["a local vault", profile("p1")],
    ["an account vault", { ...profile("p1", true), tenantSlug: "empresa" }],
  ])("draws nothing, calls nothing and keeps no state over %s", async (_, locked) => {
    const bridge = eventBridge();
    statusStore.setState({ ...initialStatusState, loading: false, status: appStatus({ profiles: [locked], unlockedProfileId: null }) });
    const before = { ...vaultStore.getState() };
    const body = document.body.innerHTML;

    warmUnlockedLayout();
    await act(() => vi.runAllTimersAsync());
    await act(settle);

    expect(document.body.innerHTML).toBe(body);
    expect(bridge.calls).toEqual([]);
    expect({ ...vaultStore.getState() }).toEqual(before);
  });
});
