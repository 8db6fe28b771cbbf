import { describe, expect, it } from "vitest";
import type { ListMode, VaultView } from "../stores/vault";
import { adminNavFor } from "../shared/admin-nav";
import { contentFor, isListEntryActive, listEntries, typeEntries } from "./nav";

const labels = (roles: string[]) => adminNavFor(roles).map((entry) => entry.label);

describe("adminNavFor", () => {
  it.each([
    [[], []],
    [["member"], []],
    [["superadmin"], []],
    [["admin"], ["Visão geral", "Membros", "Papéis", "Auditoria"]],
    [["owner"], ["Visão geral", "Membros", "Papéis", "Políticas", "SSO e SCIM", "Auditoria", "Workspace"]],
    [
      ["admin", "owner"],
      ["Visão geral", "Membros", "Papéis", "Políticas", "SSO e SCIM", "Auditoria", "Workspace"],
    ],
  ])("roles %j open %j", (roles, expected) => {
    expect(labels(roles)).toEqual(expected);
  });
});

describe("contentFor", () => {
  it.each([
    ["items", [], "items"],
    ["authenticator", [], "authenticator"],
    ["generator", [], "generator"],
    ["sends", [], "sends"],
    ["settings", [], "settings"],
    ["conflicts", [], "conflicts"],
    ["account", [], "account"],
    ["no-such-view", ["owner"], "items"],
    // A stale administration view of someone who may not see it.
    ["admin-overview", [], "items"],
    ["admin-members", ["member"], "items"],
    ["admin-overview", ["admin"], "admin-overview"],
    ["admin-members", ["admin"], "admin-members"],
    ["admin-roles", ["admin"], "admin-roles"],
    ["admin-audit", ["admin"], "admin-audit"],
    // Owners only: an admin who is not owner gets the items.
    ["admin-policies", ["admin"], "items"],
    ["admin-sso", ["admin"], "items"],
    ["admin-workspace", ["admin"], "items"],
    ["admin-policies", ["owner"], "admin-policies"],
    ["admin-sso", ["owner"], "admin-sso"],
    ["admin-workspace", ["owner"], "admin-workspace"],
  ])("view %s with roles %j shows %s", (view, roles, expected) => {
    expect(contentFor(view, roles)).toBe(expected);
  });
});

describe("isListEntryActive", () => {
  const current = (view: VaultView, mode: ListMode, typeFilter: number | null) =>
    [...listEntries, ...typeEntries].filter((entry) => isListEntryActive(entry, { view, mode, typeFilter })).map((e) => e.label);

  it.each([
    ["items", "all", null, ["Todos os itens"]],
    ["items", "all", 3, ["Cartões"]],
    ["items", "all", 2, ["Notas seguras"]],
    // A type filter the sidebar does not offer marks nothing.
    ["items", "all", 5, []],
    ["items", "favorites", null, ["Favoritos"]],
    ["items", "favorites", 1, ["Favoritos"]],
    ["items", "unsorted", 4, ["Sem organização"]],
    ["items", "trash", null, ["Lixeira"]],
    ["settings", "all", null, []],
    ["authenticator", "trash", 1, []],
  ] as const)("view %s, mode %s, type %s marks %j", (view, mode, type, expected) => {
    expect(current(view, mode, type)).toEqual(expected);
  });
});
