import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { appStatus, showStatus } from "../stores/test-bridge";
import { SetupWizard } from "./SetupWizard";

// Which of the later steps' modules have been brought in, in order. Stand-ins:
// the welcome draws neither, and loading their real code (two overlapping
// module graphs at once) could still be under way when the file ends.
const loaded = vi.hoisted(() => [] as string[]);
vi.mock("./StorageStep", () => {
  loaded.push("storage");
  return { StorageStep: () => null };
});
vi.mock("./VaultStep", () => {
  loaded.push("vault");
  return { VaultStep: () => null };
});

afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.useRealTimers();
});

describe("the first-start wizard's code", () => {
  it("draws the welcome without the storage and vault steps, which come in once the page is idle", async () => {
    vi.useFakeTimers();
    new FakeBridge().install();
    showStatus(appStatus({ storage: null, setupComplete: false, profiles: [] }));
    render(<SetupWizard />);
    expect(screen.getByRole("heading", { name: "Bem-vindo ao Tessary para Linux" })).toBeTruthy();
    await act(async () => {
      await Promise.resolve();
    });
    expect(loaded).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    expect(loaded.sort()).toEqual(["storage", "vault"]);
  });
});
