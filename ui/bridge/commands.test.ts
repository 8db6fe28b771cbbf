import { afterEach, describe, expect, it } from "vitest";
import { invokeCommand, listenEvent, onEvent } from "./commands";
import { FakeBridge, uninstallBridge } from "./fake-bridge";
import { BRIDGE_MISSING } from "./shell";

afterEach(uninstallBridge);

describe("invokeCommand", () => {
  it("sends the name and an empty object when no arguments are given", async () => {
    const bridge = new FakeBridge().answer("vault_lock", () => null).install();
    await expect(invokeCommand("vault_lock")).resolves.toBeNull();
    expect(bridge.calls).toEqual([{ command: "vault_lock", args: {} }]);
  });

  it("passes the arguments object through unchanged", async () => {
    const bridge = new FakeBridge().answer("vault_get", (a) => ({ id: a.id })).install();
    const args = { id: "abc", extra: undefined };
    await expect(invokeCommand("vault_get", args)).resolves.toEqual({ id: "abc" });
    expect(bridge.calls[0].args).toBe(args);
  });

  it.each([
    ["an AppError object", { code: "LOCKED", message: "Cofre bloqueado" }],
    ["a plain shell text", "Command vault_lis not found"],
  ])("rejects with %s unchanged", async (_name, failure) => {
    new FakeBridge()
      .answer("x", () => {
        throw failure;
      })
      .install();
    await expect(invokeCommand("x")).rejects.toBe(failure);
  });

  it("rejects with a text when the page runs without the program", async () => {
    await expect(invokeCommand("app_status")).rejects.toBe(BRIDGE_MISSING);
  });
});

describe("listenEvent and onEvent", () => {
  it("registers with plugin:event|listen and unregisters with the returned id", async () => {
    const bridge = new FakeBridge()
      .answer("plugin:event|listen", () => 41)
      .answer("plugin:event|unlisten", () => null)
      .install();
    const seen: unknown[] = [];
    const unlisten = await listenEvent("vault-changed", (e) => seen.push(e));

    const listen = bridge.calls[0];
    expect(listen.command).toBe("plugin:event|listen");
    expect(listen.args).toMatchObject({ event: "vault-changed", target: { kind: "any" } });
    const handlerId = listen.args.handler as number;
    bridge.fire(handlerId, { event: "vault-changed", id: 1, payload: null });
    expect(seen).toEqual([{ event: "vault-changed", id: 1, payload: null }]);

    await unlisten();
    expect(bridge.calls[1]).toEqual({
      command: "plugin:event|unlisten",
      args: { event: "vault-changed", eventId: 41 },
    });
    expect(bridge.callbacks.has(handlerId)).toBe(false);
  });

  it("addresses one window when the target option is a text", async () => {
    const bridge = new FakeBridge().answer("plugin:event|listen", () => 1).install();
    await listenEvent("focus-search", () => undefined, { target: "main" });
    expect(bridge.calls[0].args.target).toEqual({ kind: "label", label: "main" });
  });

  it("onEvent hands only the payload to the callback", async () => {
    const bridge = new FakeBridge().answer("plugin:event|listen", () => 7).install();
    const payloads: unknown[] = [];
    await onEvent("sync-status", (p) => payloads.push(p));
    const handlerId = bridge.calls[0].args.handler as number;
    bridge.fire(handlerId, { event: "sync-status", id: 3, payload: { state: "ok" } });
    expect(payloads).toEqual([{ state: "ok" }]);
  });

  it("drops the page-side handler when the shell refuses the registration", async () => {
    const bridge = new FakeBridge()
      .answer("plugin:event|listen", () => {
        throw "Command plugin:event|listen not allowed by ACL";
      })
      .install();
    await expect(onEvent("vault-locked", () => undefined)).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(bridge.callbacks.size).toBe(0);
  });
});
