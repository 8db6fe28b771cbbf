import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { assignableRoles, isOwner, isOwnerOrAdmin, isViewOffered, permissionResourceLabel, roleLabel } from "./catalogue";
import { createRolesStore } from "./roles";
import { deferred } from "./test-bridge";

afterEach(uninstallBridge);

function bridgeWithProfiles(...answers: Promise<unknown>[]) {
  const queue = [...answers];
  return new FakeBridge().answer("admin_request", () => queue.shift()).install();
}

describe("RolesStore", () => {
  it("asks the account profile through the administration request", async () => {
    const bridge = bridgeWithProfiles(Promise.resolve({ Roles: ["admin"] }));
    const store = createRolesStore();
    await store.getState().load();
    expect(bridge.calls[0].args).toStrictEqual({ method: "GET", path: "/api/accounts/profile", body: null });
    expect(store.getState()).toMatchObject({ roles: ["admin"], loaded: true });
  });

  it.each([
    ["without Roles", { Email: "e" }],
    ["an empty answer", null],
  ])("a profile %s gives no roles", async (_label, answer) => {
    bridgeWithProfiles(Promise.resolve(answer));
    const store = createRolesStore();
    await store.getState().load();
    expect(store.getState()).toMatchObject({ roles: [], loaded: true });
  });

  it("a failure keeps the roles and marks loaded", async () => {
    bridgeWithProfiles(Promise.resolve({ Roles: ["owner"] }), Promise.reject({ code: "NETWORK", message: "x" }));
    const store = createRolesStore();
    await store.getState().load();
    await expect(store.getState().load()).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ roles: ["owner"], loaded: true });
  });

  it("roles answering after a reset are dropped", async () => {
    const late = deferred<unknown>();
    bridgeWithProfiles(late.promise);
    const store = createRolesStore();
    const loading = store.getState().load();
    store.getState().reset();
    late.resolve({ Roles: ["owner"] });
    await loading;
    expect(store.getState()).toMatchObject({ roles: [], loaded: false });
  });
});

describe("role tests and labels", () => {
  const views = ["admin-overview", "admin-members", "admin-roles", "admin-audit", "admin-policies", "admin-sso", "admin-workspace"];
  it.each([
    [["admin"], ["admin-overview", "admin-members", "admin-roles", "admin-audit"]],
    [["owner"], views],
    [["member"], []],
    [[], []],
  ])("roles %j open %j", (roles, offered) => {
    expect(views.filter((view) => isViewOffered(view, roles))).toStrictEqual(offered);
    expect(isViewOffered("items", roles)).toBe(true);
    expect(isOwner(roles)).toBe(roles.includes("owner"));
    expect(isOwnerOrAdmin(roles)).toBe(offered.length > 0);
  });

  it("assignableRoles drops owner and superadmin, keeping the order", () => {
    const roles = [{ name: "owner" }, { name: "admin" }, { name: "superadmin" }, { name: "member" }];
    expect(assignableRoles(roles)).toStrictEqual([{ name: "admin" }, { name: "member" }]);
  });

  it.each([
    [roleLabel, "owner", "Owner"],
    [roleLabel, "auditor", "auditor"],
    [roleLabel, "constructor", "constructor"],
    [permissionResourceLabel, "sales_lead", "Leads comerciais"],
    [permissionResourceLabel, "webhook", "webhook"],
  ])("%o of %s is %s", (label, name, expected) => {
    expect(label(name)).toBe(expected);
  });
});
