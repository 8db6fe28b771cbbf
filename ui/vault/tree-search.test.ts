// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FolderView, OrganizationSummary } from "../api/types";
import { nodeCounts } from "./filters";
import { item } from "./test-items";
import { canManageOrganization, orgRoleLabel, treeSearchResults } from "./tree-search";

const folder = (id: string, name: string, collectionId: string | null = null): FolderView => ({
  id,
  name,
  parentId: null,
  collectionId,
  syncState: "synced",
});
const org = (change: Partial<OrganizationSummary> = {}): OrganizationSummary => ({
  id: "o1",
  name: "Projeto Alfa",
  orgType: 0,
  usable: true,
  keyChanged: false,
  ...change,
});

describe("tree search", () => {
  const orgs = [org()];
  const collections = [
    { id: "c1", organizationId: "o1", name: "Alfa Time" },
    { id: "c2", organizationId: "gone", name: "alfa solta" },
  ];
  const folders = [folder("f1", "Pasta alfa", "c1"), folder("f2", "ALFA pessoal"), folder("f3", "Alfa perdida", "c9")];
  const items = [item("a", { organizationId: "o1", collectionIds: ["c1"], folderId: "f1" }), item("b", { folderId: "f2" })];
  const counts = nodeCounts(items, [...folders]);

  it("lists organizations, collections and folders that hold the term, each with its selection", () => {
    expect(treeSearchResults("alfa", orgs, collections, folders, counts)).toEqual([
      { key: "org-o1", label: "Projeto Alfa", selection: { type: "org", orgId: "o1" }, count: 1 },
      { key: "col-c1", label: "Alfa Time · Projeto Alfa", selection: { type: "collection", orgId: "o1", collectionId: "c1" }, count: 1 },
      { key: "col-c2", label: "alfa solta", selection: { type: "collection", orgId: "gone", collectionId: "c2" }, count: 0 },
      {
        key: "folder-f1",
        label: "Pasta alfa · Alfa Time",
        selection: { type: "collection-folder", orgId: "o1", collectionId: "c1", folderId: "f1" },
        count: 1,
      },
      { key: "folder-f2", label: "ALFA pessoal", selection: { type: "folder", folderId: "f2" }, count: 1 },
      { key: "folder-f3", label: "Alfa perdida", selection: { type: "folder", folderId: "f3" }, count: 0 },
    ]);
  });

  it("gives nothing for a term nothing holds", () => {
    expect(treeSearchResults("zeta", orgs, collections, folders, counts)).toEqual([]);
  });

  it.each([
    [0, "Proprietário"],
    [1, "Admin"],
    [2, "Usuário"],
    [7, "Usuário"],
  ])("role %i reads %s", (type, label) => expect(orgRoleLabel(type)).toBe(label));

  it.each<[Partial<OrganizationSummary>, boolean, boolean]>([
    [{}, true, true],
    [{ orgType: 1 }, true, true],
    [{ orgType: 2 }, true, false],
    [{ usable: false }, true, false],
    [{}, false, false],
  ])("manage %j with sync %s: %s", (change, sync, expected) => {
    expect(canManageOrganization(org(change), sync)).toBe(expected);
  });
});
