// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createdRoleId, duplicateOf, gridRows, orderedPermissionIds, peopleCount, togglePermission, workingCopyOf, type Permission } from "./roles";

const perms: Permission[] = [
  { id: "p-user-read", resource: "user", action: "read" },
  { id: "p-user-update", resource: "user", action: "update" },
  { id: "p-user-export", resource: "user", action: "export" },
  { id: "p-audit-read", resource: "audit", action: "read" },
  { id: "p-zeta-manage", resource: "zeta", action: "manage" },
];
const custom = {
  id: "r1",
  name: "Suporte",
  isSystem: false,
  permissions: [
    { resource: "user", action: "read" },
    { resource: "user", action: "gone" },
    { resource: "audit", action: "read" },
  ],
};

describe("workingCopyOf and the grid's diff", () => {
  it("keeps only the entries a permission matches", () => {
    expect([...workingCopyOf(custom, perms).permissionIds]).toStrictEqual(["p-user-read", "p-audit-read"]);
  });
  it.each([
    ["ticking one adds it", ["p-user-export"], ["p-user-read", "p-user-export", "p-audit-read"]],
    ["unticking one removes it", ["p-user-read"], ["p-audit-read"]],
    ["ticking and unticking gives the role back", ["p-zeta-manage", "p-zeta-manage"], ["p-user-read", "p-audit-read"]],
    [
      "the order sent is the grid's, not the clicks'",
      ["p-zeta-manage", "p-user-update"],
      ["p-user-read", "p-user-update", "p-audit-read", "p-zeta-manage"],
    ],
  ])("%s", (_, clicks, sent) => {
    let copy = workingCopyOf(custom, perms);
    for (const id of clicks) copy = togglePermission(copy, id);
    expect(orderedPermissionIds(copy, perms)).toStrictEqual(sent);
  });
  it("a system role's boxes change nothing, and its duplicate is a new custom role with the same boxes", () => {
    const system = workingCopyOf({ id: "r0", name: "admin", isSystem: true, permissions: [{ resource: "user", action: "read" }] }, perms);
    expect(togglePermission(system, "p-user-update")).toBe(system);
    const copy = duplicateOf(system);
    expect(copy).toMatchObject({ id: null, name: "Admin (cópia)", description: "", isSystem: false });
    expect([...copy.permissionIds]).toStrictEqual(["p-user-read"]);
  });
});

describe("gridRows", () => {
  it("groups by resource, sorted by label, with standard cells and extras", () => {
    const rows = gridRows(perms);
    expect(rows.map((r) => r.label)).toStrictEqual(["Auditoria", "Membros", "zeta"]);
    const users = rows[1];
    expect(users.standard.map((p) => p?.id ?? "—")).toStrictEqual(["p-user-read", "—", "p-user-update", "—", "—"]);
    expect(users.extra.map((p) => p.action)).toStrictEqual(["export"]);
  });
});

describe("createdRoleId", () => {
  const roles = [
    { id: "old", name: "Suporte", isSystem: false },
    { id: "new", name: "Suporte", isSystem: false },
  ];
  it.each([
    ["the answer's data names the role", { data: { id: "new" } }, "new"],
    ["the answer itself names it", { id: "new" }, "new"],
    ["an answer without id falls back to the name", {}, "old"],
    ["an id the list lacks falls back too", { id: "ghost" }, "old"],
    ["a null answer falls back too", null, "old"],
  ])("%s", (_, answer, id) => {
    expect(createdRoleId(answer, roles, "Suporte")).toBe(id);
  });
});

it("peopleCount counts members holding the role", () => {
  const members = [
    { memberId: "1", userId: "1", email: "a", roles: [{ id: "r1", name: "x" }] },
    {
      memberId: "2",
      userId: "2",
      email: "b",
      roles: [
        { id: "r2", name: "y" },
        { id: "r1", name: "x" },
      ],
    },
    { memberId: "3", userId: "3", email: "c", roles: null },
  ];
  expect([peopleCount("r1", members), peopleCount(null, members)]).toStrictEqual([2, 0]);
});
