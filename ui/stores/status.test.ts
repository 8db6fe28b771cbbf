import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import type { AppStatus, UpdateStatus } from "../api/types";
import { createStatusStore, unlockedProfile } from "./status";
import { appStatus, commandCalls, deferred, profile } from "./test-bridge";

afterEach(uninstallBridge);

const update = (available: boolean, mandatory = false): UpdateStatus => ({
  enabled: true,
  current: "1.0.4",
  available,
  version: available ? "1.1.0" : null,
  notes: null,
  mandatory,
});

function bridgeWithAnswers(...answers: Promise<unknown>[]) {
  const queue = [...answers];
  return new FakeBridge().answer("app_status", () => queue.shift()).install();
}

describe("StatusStore refresh", () => {
  it("starts loading with no status", () => {
    expect(createStatusStore().getState()).toMatchObject({ status: null, loading: true, error: null, update: null });
  });

  it("takes the answer and ends loading", async () => {
    const status = appStatus();
    bridgeWithAnswers(Promise.resolve(status));
    const store = createStatusStore();
    await expect(store.getState().refresh()).resolves.toBe(status);
    expect(store.getState()).toMatchObject({ status, loading: false, error: null });
  });

  it("a failed first call ends loading with the message and no status", async () => {
    bridgeWithAnswers(Promise.reject({ code: "IO", message: "disco cheio" }));
    const store = createStatusStore();
    await expect(store.getState().refresh()).resolves.toBeNull();
    expect(store.getState()).toMatchObject({ status: null, loading: false, error: "disco cheio" });
  });

  it("a later failure keeps the status and records the error; the next success clears it", async () => {
    const first = appStatus();
    const third = appStatus({ version: "2" });
    bridgeWithAnswers(Promise.resolve(first), Promise.reject("falhou"), Promise.resolve(third));
    const store = createStatusStore();
    await store.getState().refresh();
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ status: first, error: "falhou", loading: false });
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ status: third, error: null });
  });

  it("a refresh while one is on its way makes no second call and shares its answer", async () => {
    const only = deferred<AppStatus>();
    const bridge = bridgeWithAnswers(only.promise, Promise.resolve(appStatus({ version: "second" })));
    const store = createStatusStore();
    const a = store.getState().refresh();
    const b = store.getState().refresh();
    expect(b).toBe(a);
    only.resolve(appStatus({ version: "first" }));
    await expect(b).resolves.toMatchObject({ version: "first" });
    expect(commandCalls(bridge, "app_status")).toHaveLength(1);
    // Once it has answered, the next refresh calls again.
    await store.getState().refresh();
    expect(commandCalls(bridge, "app_status")).toHaveLength(2);
    expect(store.getState().status?.version).toBe("second");
  });

  it("an older refresh answering after a newer one (started after a set status) is dropped", async () => {
    const older = deferred<AppStatus>();
    const newer = deferred<AppStatus>();
    bridgeWithAnswers(older.promise, newer.promise);
    const store = createStatusStore();
    const a = store.getState().refresh();
    store.getState().setStatus(appStatus({ version: "set" }));
    const b = store.getState().refresh();
    expect(b).not.toBe(a);
    newer.resolve(appStatus({ version: "new" }));
    await b;
    older.resolve(appStatus({ version: "old" }));
    await a;
    expect(store.getState().status?.version).toBe("new");
  });

  it.each([
    ["setStatus after unlocking", (s: ReturnType<typeof createStatusStore>) => s.getState().setStatus(appStatus({ unlockedProfileId: "p1" })), "p1"],
    ["markLocked after a lock", (s: ReturnType<typeof createStatusStore>) => s.getState().markLocked(), null],
  ] as const)("a refresh started before %s cannot bring the old state back", async (_label, act, expected) => {
    const first = deferred<AppStatus>();
    const late = deferred<AppStatus>();
    bridgeWithAnswers(first.promise, late.promise);
    const store = createStatusStore();
    const initial = store.getState().refresh();
    first.resolve(appStatus({ unlockedProfileId: expected === null ? "p1" : null }));
    await initial;
    const stale = store.getState().refresh();
    act(store);
    late.resolve(appStatus({ unlockedProfileId: expected === null ? "p1" : null, version: "stale" }));
    await stale;
    expect(store.getState().status?.unlockedProfileId).toBe(expected);
    expect(store.getState().status?.version).not.toBe("stale");
    expect(store.getState().loading).toBe(false);
  });
});

describe("StatusStore sync events", () => {
  const synced = { ...appStatus().sync, state: "ok", lastSyncAt: "2026-03-04T10:00:00Z" };
  it.each([
    ["a sync that ended while a refresh was on its way is kept over the answer's older sync", true, synced],
    ["without a sync event meanwhile the answer's sync is shown", false, appStatus().sync],
  ] as const)("%s", async (_label, eventMeanwhile, expected) => {
    const answer = deferred<AppStatus>();
    bridgeWithAnswers(answer.promise);
    const store = createStatusStore();
    store.getState().setStatus(appStatus({ unlockedProfileId: "p1" }));
    const refreshed = store.getState().refresh();
    if (eventMeanwhile) store.getState().setSync(synced);
    answer.resolve(appStatus({ unlockedProfileId: "p1", version: "answered" }));
    await refreshed;
    expect(store.getState().status?.version).toBe("answered");
    expect(store.getState().status?.sync).toStrictEqual(expected);
  });
});

describe("StatusStore changes", () => {
  it("setSync and markLocked do nothing without a status", () => {
    const store = createStatusStore();
    store.getState().setSync(appStatus().sync);
    store.getState().markLocked();
    expect(store.getState().status).toBeNull();
  });

  it("setSync replaces only the sync member", () => {
    const store = createStatusStore();
    const status = appStatus({ unlockedProfileId: "p1" });
    store.getState().setStatus(status);
    const sync = { ...status.sync, state: "syncing" };
    store.getState().setSync(sync);
    expect(store.getState().status).toStrictEqual({ ...status, sync });
  });

  it("markLocked clears only the unlocked profile", () => {
    const store = createStatusStore();
    const status = appStatus({ unlockedProfileId: "p1" });
    store.getState().setStatus(status);
    store.getState().markLocked();
    expect(store.getState().status).toStrictEqual({ ...status, unlockedProfileId: null });
  });

  it.each([
    ["an available update is kept", update(true), true],
    ["an unavailable one clears it", update(false), false],
    ["null clears it", null, false],
  ] as const)("setUpdate: %s", (_label, value, kept) => {
    const store = createStatusStore();
    store.getState().setUpdate(update(true, true));
    store.getState().setUpdate(value);
    expect(store.getState().update).toBe(kept ? value : null);
  });
});

describe("unlockedProfile", () => {
  it.each([
    ["no status", null, null],
    ["locked", appStatus(), null],
    ["unlocked", appStatus({ profiles: [profile("a"), profile("b", true)], unlockedProfileId: "b" }), "b"],
    ["unknown id", appStatus({ unlockedProfileId: "zz" }), null],
  ] as const)("%s", (_label, status, id) => {
    expect(unlockedProfile(status)?.id ?? null).toBe(id);
  });
});
