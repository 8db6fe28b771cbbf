import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import type { FolderView, ItemSummary, OrganizationSummary, VaultListing } from "../api/types";
import { createVaultStore, initialVaultState, reconcileTreeSelection, type TreeSelection, type VaultStore } from "./vault";
import { deferred } from "./test-bridge";
import type { StoreApi } from "zustand/vanilla";

afterEach(uninstallBridge);

const org = (id: string): OrganizationSummary => ({ id, name: id, orgType: 0, usable: true, keyChanged: false });
const folder = (id: string): FolderView => ({ id, name: id, parentId: null, collectionId: null, syncState: "synced" });
const item = (id: string) => ({ id, name: id }) as ItemSummary;
const listing = (change: Partial<VaultListing> = {}): VaultListing => ({
  items: [item("i1")],
  folders: [folder("f1")],
  organizations: [org("A"), org("B")],
  collections: [],
  pending: 2,
  conflicts: 1,
  ...change,
});

function bridgeWithListings(...answers: Promise<unknown>[]) {
  const queue = [...answers];
  return new FakeBridge().answer("vault_list", () => queue.shift()).install();
}

describe("reconcileTreeSelection", () => {
  const orgs = [org("A"), org("B")];
  const folders = [folder("f1")];
  it.each([
    ["none lands on every item", { type: "none" }, orgs, { type: "all" }],
    ["none without organizations lands on every item too", { type: "none" }, [], { type: "all" }],
    ["all stays", { type: "all" }, orgs, { type: "all" }],
    ["personal stays", { type: "personal" }, [], { type: "personal" }],
    ["no-folder stays", { type: "no-folder" }, orgs, { type: "no-folder" }],
    ["an existing organization stays", { type: "org", orgId: "B" }, orgs, { type: "org", orgId: "B" }],
    ["a gone organization moves to every item", { type: "org", orgId: "Z" }, orgs, { type: "all" }],
    [
      "a collection stays while its organization exists",
      { type: "collection", orgId: "B", collectionId: "gone" },
      orgs,
      { type: "collection", orgId: "B", collectionId: "gone" },
    ],
    ["a collection of a gone organization moves to every item", { type: "collection", orgId: "Z", collectionId: "c" }, orgs, { type: "all" }],
    ["an existing folder stays", { type: "folder", folderId: "f1" }, orgs, { type: "folder", folderId: "f1" }],
    ["a deleted folder moves to every item", { type: "folder", folderId: "f9" }, orgs, { type: "all" }],
    [
      "a collection folder stays while its folder exists",
      { type: "collection-folder", orgId: "Z", collectionId: "c", folderId: "f1" },
      [],
      { type: "collection-folder", orgId: "Z", collectionId: "c", folderId: "f1" },
    ],
  ] as [string, TreeSelection, OrganizationSummary[], TreeSelection][])("%s", (_label, tree, organizations, expected) => {
    expect(reconcileTreeSelection(tree, organizations, folders)).toStrictEqual(expected);
  });
});

describe("VaultStore load", () => {
  it("copies the listing, marks it loaded and reconciles the tree", async () => {
    bridgeWithListings(Promise.resolve(listing()));
    const store = createVaultStore();
    await store.getState().load();
    expect(store.getState()).toMatchObject({ ...listing(), loaded: true, error: null, tree: { type: "all" } });
  });

  it("takes only the listing's members: others in the answer do not touch the store", async () => {
    const hostile = {
      ...listing(),
      view: "admin-sso",
      selectedId: "intruder",
      editing: "new",
      loaded: false,
      error: "x",
      search: "injected",
      load: "not a function",
      reset: null,
    };
    bridgeWithListings(Promise.resolve(hostile));
    const store = createVaultStore();
    store.getState().select("mine");
    await store.getState().load();
    const state = store.getState();
    expect(state).toMatchObject({ view: "items", selectedId: "mine", editing: null, loaded: true, error: null, search: "" });
    expect(Object.keys(state).sort()).toStrictEqual(Object.keys(createVaultStore().getState()).sort());
    expect(typeof state.load).toBe("function");
    expect(typeof state.reset).toBe("function");
  });

  it("a failure keeps the lists, records the message and still marks loaded", async () => {
    bridgeWithListings(Promise.resolve(listing()), Promise.reject({ code: "LOCKED", message: "O cofre está bloqueado" }));
    const store = createVaultStore();
    await store.getState().load();
    await expect(store.getState().load()).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ items: [item("i1")], loaded: true, error: "O cofre está bloqueado" });
  });

  it("a listing answering after a reset is dropped", async () => {
    const late = deferred<VaultListing>();
    bridgeWithListings(late.promise);
    const store = createVaultStore();
    const loading = store.getState().load();
    store.getState().reset();
    late.resolve(listing());
    await loading;
    expect(store.getState()).toMatchObject({ items: [], loaded: false, tree: { type: "none" } });
  });

  it("an older listing answering after a newer one is dropped", async () => {
    const older = deferred<VaultListing>();
    const newer = deferred<VaultListing>();
    bridgeWithListings(older.promise, newer.promise);
    const store = createVaultStore();
    const a = store.getState().load();
    const b = store.getState().load();
    newer.resolve(listing({ items: [item("new")] }));
    await b;
    older.reject("falhou");
    older.resolve(listing({ items: [item("old")] }));
    await a;
    expect(store.getState()).toMatchObject({ items: [item("new")], error: null });
  });
});

describe("VaultStore open", () => {
  const calls = (bridge: FakeBridge) => bridge.calls.filter((c) => c.command === "vault_list").length;

  it("joins the load on its way: one listing call, and both end with it stored", async () => {
    const answer = deferred<VaultListing>();
    const bridge = bridgeWithListings(answer.promise);
    const store = createVaultStore();
    const started = store.getState().load();
    const joined = store.getState().open();
    expect(calls(bridge)).toBe(1);
    answer.resolve(listing({ items: [item("shared")] }));
    await Promise.all([started, joined]);
    expect(store.getState()).toMatchObject({ items: [item("shared")], loaded: true });
  });

  it("joins the newest load of several, and keeps the listing it stored: no call of its own", async () => {
    const bridge = bridgeWithListings(Promise.resolve(listing()), Promise.resolve(listing({ items: [item("newest")] })), Promise.resolve(listing()));
    const store = createVaultStore();
    void store.getState().load();
    const newest = store.getState().load();
    expect(store.getState().open()).toBe(newest);
    await newest;
    expect(store.getState().items).toStrictEqual([item("newest")]);
    await store.getState().open();
    expect(calls(bridge)).toBe(2);
    expect(store.getState().items).toStrictEqual([item("newest")]);
  });

  it("with nothing loaded and nothing on its way, loads", async () => {
    const bridge = bridgeWithListings(Promise.resolve(listing({ items: [item("first")] })));
    const store = createVaultStore();
    await store.getState().open();
    expect(calls(bridge)).toBe(1);
    expect(store.getState()).toMatchObject({ items: [item("first")], loaded: true });
  });

  it("after a reset asks again: the closed vault's listing is neither joined nor stored", async () => {
    const closed = deferred<VaultListing>();
    const bridge = bridgeWithListings(closed.promise, Promise.resolve(listing({ items: [item("opened")] })));
    const store = createVaultStore();
    const stale = store.getState().load();
    store.getState().reset();
    const opened = store.getState().open();
    expect(calls(bridge)).toBe(2);
    await opened;
    closed.resolve(listing({ items: [item("closed")] }));
    await stale;
    expect(store.getState()).toMatchObject({ items: [item("opened")], loaded: true });
  });
});

type Op = (s: StoreApi<VaultStore>) => void;
const dirty: Op = (s) => {
  s.setState({ view: "settings", settingsTab: "data", mode: "trash", selectedId: "i1", editing: "i1", search: "x" });
};

describe("VaultStore navigation", () => {
  it.each([
    [
      "setView clears the editor and the settings tab",
      (s) => s.getState().setView("generator"),
      { view: "generator", editing: null, settingsTab: null, selectedId: "i1" },
    ],
    ["openSettings", (s) => s.getState().openSettings("storage"), { view: "settings", settingsTab: "storage", editing: null }],
    [
      "setTree from trash switches the mode to all",
      (s) => s.getState().setTree({ type: "no-folder" }),
      { tree: { type: "no-folder" }, mode: "all", selectedId: null, editing: null },
    ],
    ["setMode", (s) => s.getState().setMode("favorites"), { mode: "favorites", view: "items", selectedId: null, editing: null }],
    ["setTypeFilter", (s) => s.getState().setTypeFilter(3), { typeFilter: 3, view: "items", selectedId: null, editing: null }],
    [
      "setSearch keeps selection and editor",
      (s) => s.getState().setSearch("banco"),
      { search: "banco", view: "items", selectedId: "i1", editing: "i1" },
    ],
    ["select closes the editor", (s) => s.getState().select("i2"), { selectedId: "i2", editing: null }],
    ["edit keeps the selection", (s) => s.getState().edit("new:2"), { editing: "new:2", selectedId: "i1" }],
    ["reset returns everything to the start", (s) => s.getState().reset(), initialVaultState],
  ] as [string, Op, object][])("%s", (_label, op, expected) => {
    const store = createVaultStore();
    dirty(store);
    op(store);
    expect(store.getState()).toMatchObject(expected);
  });

  it.each([
    ["favorites", "favorites"],
    ["unsorted", "all"],
    ["all", "all"],
  ] as const)("setTree in mode %s leaves mode %s", (mode, expected) => {
    const store = createVaultStore();
    store.setState({ mode });
    store.getState().setTree({ type: "org", orgId: "A" });
    expect(store.getState().mode).toBe(expected);
  });
});
