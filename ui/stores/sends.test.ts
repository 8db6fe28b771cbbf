import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import type { SendsListing, SendView } from "../api/types";
import { createSendsStore } from "./sends";
import { commandCalls, deferred } from "./test-bridge";

afterEach(uninstallBridge);

const send = (id: string, change: Partial<SendView> = {}) => ({ id, name: `envio ${id}`, ...change }) as SendView;
const listing = (...sends: SendView[]): SendsListing => ({ sends, sendDisabled: true, fileDisabled: false });

function bridgeWithListings(...answers: Promise<unknown>[]) {
  const queue = [...answers];
  return new FakeBridge().answer("sends_list", () => queue.shift()).install();
}

describe("SendsStore load", () => {
  it("a second load while one runs makes no call; the running one decides", async () => {
    const first = deferred<SendsListing>();
    const bridge = bridgeWithListings(first.promise);
    const store = createSendsStore();
    const a = store.getState().load();
    const b = store.getState().load();
    expect(store.getState().loading).toBe(true);
    first.resolve(listing(send("s1")));
    await Promise.all([a, b]);
    expect(commandCalls(bridge, "sends_list")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ sends: [send("s1")], sendDisabled: true, loaded: true, loading: false, error: null });
  });

  it.each([
    ["an AppError keeps its code", { code: "NETWORK", message: "sem rede" }, { code: "NETWORK", message: "sem rede" }],
    ["anything else is UNKNOWN", "Command sends_list not found", { code: "UNKNOWN", message: "Command sends_list not found" }],
  ] as const)("a failure keeps the last Sends: %s", async (_label, failure, error) => {
    bridgeWithListings(Promise.resolve(listing(send("s1"))), Promise.reject(failure));
    const store = createSendsStore();
    await store.getState().load();
    await store.getState().load();
    expect(store.getState()).toMatchObject({ sends: [send("s1")], loaded: true, loading: false, error });
  });

  it.each([
    ["still listed keeps the selection", [send("s1"), send("s2")], "s2"],
    ["no longer listed clears it", [send("s1")], null],
  ] as const)("a reload where the selected Send is %s", async (_label, sends, selected) => {
    bridgeWithListings(Promise.resolve(listing(...sends)));
    const store = createSendsStore();
    store.getState().select("s2");
    await store.getState().load();
    expect(store.getState().selectedId).toBe(selected);
  });

  it("a listing never keeps an access code", async () => {
    bridgeWithListings(Promise.resolve(listing(send("s1", { accessCode: "segredo" }))));
    const store = createSendsStore();
    await store.getState().load();
    expect(store.getState().sends[0]).not.toHaveProperty("accessCode");
  });

  it("a load answering after a reset is dropped, and a new load may start at once", async () => {
    const late = deferred<SendsListing>();
    const bridge = bridgeWithListings(late.promise, Promise.resolve(listing(send("next"))));
    const store = createSendsStore();
    const stale = store.getState().load();
    store.getState().reset();
    const fresh = store.getState().load();
    await fresh;
    late.resolve(listing(send("old-vault")));
    await stale;
    expect(commandCalls(bridge, "sends_list")).toHaveLength(2);
    expect(store.getState().sends).toStrictEqual([send("next")]);
  });
});

describe("SendsStore changes", () => {
  it("upsert with a code stores the Send without it, first and selected, and reveals the code", () => {
    const store = createSendsStore();
    store.setState({ sends: [send("a"), send("b")], editing: "b" });
    store.getState().upsert(send("b", { name: "novo", accessCode: "X1" }));
    const state = store.getState();
    expect(state.sends.map((s) => s.id)).toStrictEqual(["b", "a"]);
    expect(state.sends[0]).not.toHaveProperty("accessCode");
    expect(state).toMatchObject({ selectedId: "b", editing: null, revealed: { sendId: "b", name: "novo", code: "X1" } });
  });

  it("a later upsert without a code leaves the revealed code", () => {
    const store = createSendsStore();
    store.getState().upsert(send("a", { accessCode: "X1" }));
    store.getState().upsert(send("c"));
    expect(store.getState().revealed).toStrictEqual({ sendId: "a", name: "envio a", code: "X1" });
  });

  it.each([
    ["the Send whose code waits clears it", "a", null],
    ["another Send keeps it", "c", { sendId: "a", name: "envio a", code: "X1" }],
  ] as const)("remove of %s", (_label, id, revealed) => {
    const store = createSendsStore();
    store.getState().upsert(send("c"));
    store.getState().upsert(send("a", { accessCode: "X1" }));
    store.getState().edit("a");
    store.getState().remove(id);
    expect(store.getState()).toMatchObject({ selectedId: null, editing: null, revealed });
    expect(store.getState().sends.map((s) => s.id)).not.toContain(id);
  });

  it("reveal, dismissReveal and reset", () => {
    const store = createSendsStore();
    store.getState().reveal({ sendId: "a", name: "n", code: "c" });
    store.getState().dismissReveal();
    expect(store.getState().revealed).toBeNull();
    store.getState().upsert(send("a", { accessCode: "X" }));
    store.getState().reset();
    expect(store.getState()).toMatchObject({ sends: [], selectedId: null, revealed: null, loaded: false, loading: false });
  });
});

describe("SendsStore: a running load is stale after a local change", () => {
  it.each([
    ["a remove: the deleted Send does not come back", (store: ReturnType<typeof createSendsStore>) => store.getState().remove("s1"), ["s2"]],
    [
      "an upsert: the created Send does not vanish",
      (store: ReturnType<typeof createSendsStore>) => store.getState().upsert(send("new")),
      ["new", "s1", "s2"],
    ],
  ] as const)("%s", async (_label, change, ids) => {
    const running = deferred<SendsListing>();
    bridgeWithListings(Promise.resolve(listing(send("s1"), send("s2"))), running.promise, Promise.resolve(listing(send("s2"))));
    const store = createSendsStore();
    await store.getState().load();
    const load = store.getState().load();
    change(store);
    running.resolve(listing(send("s1"), send("s2")));
    await load;
    expect(store.getState().sends.map((s) => s.id)).toEqual(ids);
    expect(store.getState()).toMatchObject({ loaded: true, loading: false });
    // The next load is fresh again and takes the server's list.
    await store.getState().load();
    expect(store.getState().sends.map((s) => s.id)).toEqual(["s2"]);
  });
});
