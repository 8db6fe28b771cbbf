import { afterEach, describe, expect, it } from "vitest";
import { uninstallBridge } from "../bridge/fake-bridge";
import { adminApi, emptyAnswerError } from "./admin";
import { api } from "./api";
import {
  accountRows,
  adminRows,
  allShapeRows,
  applicationRows,
  attachmentRows,
  folderRows,
  itemRows,
  sendRows,
  setupRows,
  storageRows,
  toolRows,
  transferRows,
} from "./api-shapes";
import { commandArguments } from "./command-list";
import { bridgeAnsweringAll, type ShapeRow } from "./test-support";

afterEach(uninstallBridge);

async function sent(run: () => Promise<unknown>) {
  const bridge = bridgeAnsweringAll();
  // What was sent counts here, not what the wrapper makes of the answer.
  await run().catch(() => undefined);
  expect(bridge.calls).toHaveLength(1);
  return bridge.calls[0];
}

// toStrictEqual tells a key holding undefined from an absent key, and the
// JSON round trip shows what the native side would actually read.
describe.each([
  ["application", applicationRows],
  ["setup and unlock", setupRows],
  ["items", itemRows],
  ["folders, organizations and collections", folderRows],
  ["clipboard, codes, icons and generator", toolRows],
  ["conflicts, import and export", transferRows],
  ["attachments", attachmentRows],
  ["Sends", sendRows],
  ["account", accountRows],
  ["storage and LAN", storageRows],
  ["administration", adminRows],
] as [string, ShapeRow[]][])("%s wrappers", (_group, rows) => {
  it.each(rows)("%s", async (_label, run, command, args) => {
    const call = await sent(run);
    expect(call.command).toBe(command);
    expect(call.args).toStrictEqual(args);
    expect(JSON.parse(JSON.stringify(call.args))).toStrictEqual(args);
  });
});

describe("the published list of commands and keys", () => {
  const entryOf = new Map(commandArguments.map((entry) => [entry.command, entry]));

  it("names 99 distinct commands", () => {
    expect(entryOf.size).toBe(99);
    expect(commandArguments).toHaveLength(99);
  });

  it("lists one api member per api command, and every api member has a row", () => {
    const members = commandArguments.filter((e) => e.wrapper.startsWith("api.")).map((e) => e.wrapper.slice(4));
    expect(new Set(members)).toStrictEqual(new Set(Object.keys(api)));
  });

  it("covers every adminApi member that calls a command of its own", () => {
    const direct = commandArguments.filter((e) => e.wrapper.startsWith("adminApi.") && e.command !== "admin_request");
    for (const entry of direct) expect(Object.keys(adminApi)).toContain(entry.wrapper.slice(9));
  });

  it.each(allShapeRows)("%s sends keys the list declares", async (_label, run, command) => {
    const call = await sent(run);
    const entry = entryOf.get(command);
    expect(entry, `${command} missing from the list`).toBeDefined();
    const keys = Object.keys(call.args);
    for (const key of keys) expect(entry!.keys).toContain(key);
    for (const key of entry!.keys) if (!entry!.mayOmit.includes(key)) expect(keys).toContain(key);
    for (const key of keys) if (call.args[key] === null) expect(entry!.nullable).toContain(key);
  });

  it("every listed command is exercised by a shape row", () => {
    const exercised = new Set(allShapeRows.map((row) => row[2]));
    expect(commandArguments.filter((e) => !exercised.has(e.command))).toStrictEqual([]);
  });
});

describe("administration answers", () => {
  it.each([
    ["tenant unwraps data", () => adminApi.tenant(), { data: { name: "Acme" } }, { name: "Acme" }],
    ["tenant without data resolves with nothing", () => adminApi.tenant(), {}, undefined],
    ["policies unwraps Data", () => adminApi.policies(), { Data: [{ Type: 0 }] }, [{ Type: 0 }]],
    ["policies without Data is an empty list", () => adminApi.policies(), { data: [1] }, []],
    ["orgAccess with data null is an empty list", () => adminApi.orgAccess("u"), { data: null }, []],
    ["collectionAccess unwraps Data", () => adminApi.collectionAccess("o", "c"), { Data: [{ orgUserId: "x" }] }, [{ orgUserId: "x" }]],
    ["profile is used whole", () => adminApi.profile(), { Roles: ["owner"], Email: "e" }, { Roles: ["owner"], Email: "e" }],
  ] as [string, () => Promise<unknown>, unknown, unknown][])("%s", async (_label, run, answer, expected) => {
    bridgeAnsweringAll(answer);
    await expect(run()).resolves.toStrictEqual(expected);
  });

  // A wrapper that reads a field must not turn an empty answer into an empty workspace.
  it.each([
    ["tenant", () => adminApi.tenant()],
    ["tenantStats", () => adminApi.tenantStats()],
    ["updateTenant", () => adminApi.updateTenant({ name: "Acme" })],
    ["members", () => adminApi.members()],
    ["invites", () => adminApi.invites()],
    ["roles", () => adminApi.roles()],
    ["permissions", () => adminApi.permissions()],
    ["ipRestriction", () => adminApi.ipRestriction()],
    ["saveIpRestriction", () => adminApi.saveIpRestriction({ enabled: false, entries: [] })],
    ["orgAccess", () => adminApi.orgAccess("u")],
    ["collectionAccess", () => adminApi.collectionAccess("o", "c")],
    ["policies", () => adminApi.policies()],
    ["organizations", () => adminApi.organizations()],
  ] as [string, () => Promise<unknown>][])("%s rejects an empty answer", async (_label, run) => {
    bridgeAnsweringAll(null);
    await expect(run()).rejects.toStrictEqual(emptyAnswerError);
  });

  it.each([
    ["profile", () => adminApi.profile()],
    ["auditLog", () => adminApi.auditLog({ limit: 1, offset: 0 })],
    ["sso", () => adminApi.sso()],
  ] as [string, () => Promise<unknown>][])("%s, used whole, passes an empty answer on", async (_label, run) => {
    bridgeAnsweringAll(null);
    await expect(run()).resolves.toBeNull();
  });

  it("a rejection passes through unchanged", async () => {
    const failure = { code: "LOCKED", message: "O cofre está bloqueado" };
    const bridge = bridgeAnsweringAll();
    bridge.answer("admin_request", () => {
      throw failure;
    });
    await expect(adminApi.members()).rejects.toBe(failure);
    bridge.answer("vault_list", () => {
      throw "command vault_list missing required key x";
    });
    await expect(api.list()).rejects.toBe("command vault_list missing required key x");
  });
});
