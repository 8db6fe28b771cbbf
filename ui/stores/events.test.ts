import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import type { SyncStatus } from "../api/types";
import { listWhenUnlocked, rootReactions, shellReactions, subscribeReactions } from "./events";
import { rolesStore } from "./roles";
import { sendsStore } from "./sends";
import { statusStore, initialStatusState } from "./status";
import { appStatus, commandCalls, deferred, emit, eventBridge, settle } from "./test-bridge";
import { vaultStore } from "./vault";

const sync = (state: string): SyncStatus => ({ state, lastSyncAt: null, message: null, pending: 0, conflicts: 0, report: null });
const listCommands = ["vault_list", "admin_request", "sends_list"];

function withLists(bridge: FakeBridge) {
  bridge.answer("vault_list", () => ({ items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 }));
  bridge.answer("admin_request", () => ({ Roles: ["owner"] }));
  bridge.answer("sends_list", () => ({ sends: [], sendDisabled: false, fileDisabled: false }));
  return bridge;
}

beforeEach(() => {
  statusStore.setState({ ...initialStatusState });
  vaultStore.getState().reset();
  sendsStore.getState().reset();
  rolesStore.getState().reset();
});
afterEach(uninstallBridge);

describe("root reactions", () => {
  it("sync-status becomes the status's sync, and is dropped before a status is loaded", async () => {
    const bridge = eventBridge();
    subscribeReactions(rootReactions);
    await settle();
    emit(bridge, "sync-status", sync("syncing"));
    expect(statusStore.getState().status).toBeNull();
    statusStore.getState().setStatus(appStatus());
    emit(bridge, "sync-status", sync("offline"));
    expect(statusStore.getState().status?.sync.state).toBe("offline");
  });

  it("vault-locked empties the vault, Sends and roles stores and clears the unlocked profile", async () => {
    const bridge = eventBridge();
    subscribeReactions(rootReactions);
    await settle();
    statusStore.getState().setStatus(appStatus({ unlockedProfileId: "p1" }));
    vaultStore.setState({ items: [{ id: "i" } as never], loaded: true, view: "sends" });
    sendsStore.getState().upsert({ id: "s", name: "n", accessCode: "c" } as never);
    rolesStore.setState({ roles: ["owner"], loaded: true });
    emit(bridge, "vault-locked", null);
    expect(vaultStore.getState()).toMatchObject({ items: [], loaded: false, view: "items" });
    expect(sendsStore.getState()).toMatchObject({ sends: [], selectedId: null, revealed: null });
    expect(rolesStore.getState()).toMatchObject({ roles: [], loaded: false });
    expect(statusStore.getState().status?.unlockedProfileId).toBeNull();
    emit(bridge, "vault-locked", null);
    expect(statusStore.getState().status?.profiles).toHaveLength(1);
  });

  it("a listing on its way when the vault locks does not come back", async () => {
    const late = deferred<unknown>();
    const bridge = eventBridge().answer("vault_list", () => late.promise);
    subscribeReactions(rootReactions);
    await settle();
    const loading = vaultStore.getState().load();
    emit(bridge, "vault-locked", null);
    late.resolve({ items: [{ id: "secret-of-old-vault" }], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 });
    await loading;
    expect(vaultStore.getState().items).toStrictEqual([]);
  });

  it.each([
    ["an available mandatory update is kept", { available: true, mandatory: true }, true],
    ["one not available clears it", { available: false, mandatory: true }, false],
  ])("update-available: %s, with or without a status", async (_label, payload, kept) => {
    const bridge = eventBridge();
    subscribeReactions(rootReactions);
    await settle();
    statusStore.getState().setUpdate({ available: true, mandatory: true } as never);
    emit(bridge, "update-available", payload);
    expect(statusStore.getState().update).toStrictEqual(kept ? payload : null);
  });
});

describe("unlocked layout reactions", () => {
  it.each([
    ["ok reloads vault, roles and Sends in that order", "ok", ["vault_list", "admin_request", "sends_list"]],
    ["syncing reloads nothing", "syncing", []],
    ["error reloads nothing", "error", []],
  ])("sync-status %s", async (_label, state, expected) => {
    const bridge = withLists(eventBridge());
    subscribeReactions(shellReactions(true));
    await settle();
    emit(bridge, "sync-status", sync(state));
    await settle();
    expect(bridge.calls.map((c) => c.command).filter((c) => listCommands.includes(c))).toStrictEqual(expected);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("sends-changed with syncEnabled %s makes %i Sends load", async (syncEnabled, loads) => {
    const bridge = withLists(eventBridge());
    subscribeReactions(shellReactions(syncEnabled));
    await settle();
    emit(bridge, "sends-changed", null);
    await settle();
    expect(commandCalls(bridge, "sends_list")).toHaveLength(loads);
  });

  it("vault-changed reloads the vault", async () => {
    const bridge = withLists(eventBridge());
    subscribeReactions(shellReactions(false));
    await settle();
    emit(bridge, "vault-changed", null);
    await settle();
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
  });

  it("focus-search opens the items view, then focuses the search box at the next frame with the last search selected", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame"] });
    const bridge = eventBridge();
    subscribeReactions(shellReactions(false));
    await settle();
    const box = document.createElement("input");
    box.id = "vault-search";
    box.value = "banco";
    document.body.append(box);
    vaultStore.getState().openSettings("data");
    emit(bridge, "focus-search", null);
    expect(vaultStore.getState()).toMatchObject({ view: "items", settingsTab: null });
    expect(document.activeElement).not.toBe(box);
    vi.advanceTimersToNextFrame();
    expect(document.activeElement).toBe(box);
    expect([box.selectionStart, box.selectionEnd]).toStrictEqual([0, 5]);
    box.remove();
    emit(bridge, "focus-search", null);
    expect(() => vi.advanceTimersToNextFrame()).not.toThrow();
    vi.useRealTimers();
  });
});

describe("subscribeReactions", () => {
  it("removal before a registration completes unregisters it once it completes and runs no reaction", async () => {
    const registration = deferred<number>();
    const bridge = new FakeBridge()
      .answer("plugin:event|listen", () => registration.promise)
      .answer("plugin:event|unlisten", () => null)
      .install();
    const react = vi.fn();
    const remove = subscribeReactions({ "vault-changed": react });
    remove();
    emit(bridge, "vault-changed", null);
    expect(commandCalls(bridge, "plugin:event|unlisten")).toHaveLength(0);
    registration.resolve(7);
    await settle();
    expect(commandCalls(bridge, "plugin:event|unlisten").map((c) => c.args)).toStrictEqual([{ event: "vault-changed", eventId: 7 }]);
    expect(react).not.toHaveBeenCalled();
  });

  it("removal after registration unregisters each event once", async () => {
    const bridge = eventBridge();
    const remove = subscribeReactions(rootReactions);
    await settle();
    remove();
    remove();
    await settle();
    expect(commandCalls(bridge, "plugin:event|unlisten").map((c) => c.args.event)).toStrictEqual(["sync-status", "vault-locked", "update-available"]);
  });
});

describe("listWhenUnlocked", () => {
  it("asks for the listing once a vault opens, before anything renders, and again only for the next opening", async () => {
    const bridge = withLists(eventBridge());
    const stop = listWhenUnlocked();
    const status = statusStore.getState();
    status.setStatus(appStatus());
    expect(commandCalls(bridge, "vault_list")).toHaveLength(0);
    status.setStatus(appStatus({ unlockedProfileId: "p1" }));
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
    // The unlocked layout's mount joins it.
    await vaultStore.getState().open();
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
    expect(vaultStore.getState().loaded).toBe(true);
    status.setStatus(appStatus({ unlockedProfileId: "p1" }));
    status.setSync(sync("ok"));
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
    rootReactions["vault-locked"]();
    status.setStatus(appStatus({ unlockedProfileId: "p2" }));
    expect(commandCalls(bridge, "vault_list")).toHaveLength(2);
    stop();
    status.markLocked();
    status.setStatus(appStatus({ unlockedProfileId: "p1" }));
    expect(commandCalls(bridge, "vault_list")).toHaveLength(2);
    await settle();
  });
});
