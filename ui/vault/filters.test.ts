// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { CollectionView, FolderView, ItemSummary, OrganizationSummary } from "../api/types";
import { item } from "./test-items";
import type { ListMode, TreeSelection } from "../stores/vault";
import { breadcrumbPath, buildFolderTree, countedIn, folderSubtree, nodeCounts, sameSelection, visibleItems } from "./filters";
import { placementFromSelection } from "../shared/item-filters";
import { countLabel, emptyListMessage, filterCrumb, listChips } from "./list-view";
import { shownItemsOf, type ListInputs } from "./use-shown-items";

const folder = (id: string, parentId: string | null = null, collectionId: string | null = null): FolderView => ({
  id,
  name: id.toUpperCase(),
  parentId,
  collectionId,
  syncState: "synced",
});

// Personal: f1 > f2 > f3, f4 alone; collection c1 holds cf1 > cf2.
const folders = [folder("f1"), folder("f2", "f1"), folder("f3", "f2"), folder("f4"), folder("cf1", null, "c1"), folder("cf2", "cf1", "c1")];
const orgs: OrganizationSummary[] = [{ id: "o1", name: "Acme", orgType: 0, usable: true, keyChanged: false }];
const collections: CollectionView[] = [
  { id: "c1", organizationId: "o1", name: "Time" },
  { id: "c2", organizationId: "o1", name: "Infra" },
];
const items = [
  item("loose", { name: "Banco Central", host: "bcb.gov.br" }),
  item("deep", { folderId: "f3", favorite: true, cipherType: 2 }),
  item("top", { folderId: "f1", subtitle: "ana@exemplo.com" }),
  item("orgfolder", { organizationId: "o1", folderId: "f1", collectionIds: ["c1"] }),
  item("twocols", { organizationId: "o1", collectionIds: ["c1", "c2"], folderId: "cf2" }),
  item("orgonly", { organizationId: "o1" }),
  item("auth", { cipherType: 5 }),
  item("trashed", { deleted: true, folderId: "f4" }),
  item("trashedauth", { deleted: true, cipherType: 5, organizationId: "o1" }),
];
const ids = (list: readonly ItemSummary[]) => list.map((i) => i.id);

describe("folder walks", () => {
  it("gives a folder and its descendants depth first", () => {
    expect(folderSubtree(folders, "f1")).toEqual(["f1", "f2", "f3"]);
  });
  it("ends on parent cycles", () => {
    const cyclic = [folder("a", "b"), folder("b", "a"), folder("c", "c")];
    expect(folderSubtree(cyclic, "a")).toEqual(["a", "b"]);
    expect(buildFolderTree(cyclic, null)).toEqual([]);
    expect(buildFolderTree(cyclic, "a").map((n) => n.folder.id)).toEqual(["b"]);
  });
  it("leaves out folders whose parent is not among those passed", () => {
    const personal = folders.filter((f) => !f.collectionId).concat(folder("orphan", "gone"));
    const tree = buildFolderTree(personal, null);
    expect(tree.map((n) => n.folder.id)).toEqual(["f1", "f4"]);
    expect(tree[0].children[0].children[0].folder.id).toBe("f3");
  });
});

describe("visibleItems", () => {
  const f1: TreeSelection = { type: "folder", folderId: "f1" };
  it.each<[string, TreeSelection, ListMode, number | null, string, string[]]>([
    ["nothing before the first load", { type: "none" }, "all", null, "", []],
    ["no favourites before the first load", { type: "none" }, "favorites", null, "", []],
    ["trash whatever the selection", { type: "none" }, "trash", null, "", ["trashed", "trashedauth"]],
    ["unsorted whatever the selection", { type: "none" }, "unsorted", null, "", ["loose"]],
    ["a folder with its subfolders, never org items", f1, "all", null, "", ["deep", "top"]],
    ["favourites in a folder", f1, "favorites", null, "", ["deep"]],
    ["type filter", f1, "all", 2, "", ["deep"]],
    ["type 5 empties the items view", { type: "org", orgId: "o1" }, "all", 5, "", []],
    ["type 5 in the trash", { type: "none" }, "trash", 5, "", ["trashedauth"]],
    ["no-folder", { type: "no-folder" }, "all", null, "", ["loose"]],
    ["org lists its items whatever their folder", { type: "org", orgId: "o1" }, "all", null, "", ["orgfolder", "twocols", "orgonly"]],
    ["collection", { type: "collection", orgId: "o1", collectionId: "c2" }, "all", null, "", ["twocols"]],
    ["collection ignores the org id", { type: "collection", orgId: "x", collectionId: "c1" }, "all", null, "", ["orgfolder", "twocols"]],
    [
      "collection folder with subfolders",
      { type: "collection-folder", orgId: "o1", collectionId: "c1", folderId: "cf1" },
      "all",
      null,
      "",
      ["twocols"],
    ],
    ["search in capitals with spaces matches the host", { type: "no-folder" }, "all", null, "  BCB.GOV ", ["loose"]],
    ["search matches the name in any case", { type: "no-folder" }, "all", null, "banco c", ["loose"]],
    ["search matches the subtitle", f1, "all", null, "ANA@", ["top"]],
    ["search of spaces only lets everything through", f1, "all", null, "   ", ["deep", "top"]],
    ["search in the trash", { type: "none" }, "trash", null, "trashedauth", ["trashedauth"]],
    [
      "all lists every listable item, in folders or not",
      { type: "all" },
      "all",
      null,
      "",
      ["loose", "deep", "top", "orgfolder", "twocols", "orgonly"],
    ],
    ["all with favourites", { type: "all" }, "favorites", null, "", ["deep"]],
    ["all with a type", { type: "all" }, "all", 2, "", ["deep"]],
    ["search over all finds an item deep in a folder", { type: "all" }, "all", null, "DEEP", ["deep"]],
    ["search over all finds organization items", { type: "all" }, "all", null, "orgonly", ["orgonly"]],
    ["personal holds every personal item, with or without a folder", { type: "personal" }, "all", null, "", ["loose", "deep", "top"]],
    ["personal never lists an org item that carries a folder", { type: "personal" }, "all", null, "orgfolder", []],
  ])("%s", (_label, tree, mode, typeFilter, search, expected) => {
    expect(ids(visibleItems(items, folders, tree, mode, typeFilter, search))).toEqual(expected);
  });

  it.each([
    ["only a collection", { collectionIds: ["c1"] }],
    ["only a folder", { folderId: "f4" }],
    ["only an organization", { organizationId: "o1" }],
  ])("unsorted leaves out an item with %s", (_label, change) => {
    expect(visibleItems([item("x", change)], folders, { type: "none" }, "unsorted", null, "")).toEqual([]);
  });
});

describe("the list's filter from key to key", () => {
  const all: TreeSelection = { type: "all" };
  const many = Array.from({ length: 300 }, (_, i) =>
    item(`i${i}`, { name: `Site ${i}`, subtitle: i % 7 === 0 ? `user${i}@exemplo.com` : null, deleted: i % 50 === 0 }),
  );
  const renamed = many.map((one, i) => (i === 12 ? { ...one, name: "Outro" } : one));
  const at = (search: string, change: Partial<ListInputs> = {}): ListInputs => ({
    items: many,
    folders,
    tree: all,
    mode: "all",
    typeFilter: null,
    search,
    ...change,
  });
  const fresh = ({ items, tree, mode, typeFilter, search }: ListInputs) => ids(visibleItems(items, folders, tree, mode, typeFilter, search));

  it("looks for a longer term only among the last term's matches", () => {
    const shorter = shownItemsOf(at("1"));
    const includes = vi.spyOn(String.prototype, "includes");
    try {
      const longer = shownItemsOf(at("12"));
      // Each of those matches looked in once, and the two terms compared.
      expect(includes.mock.calls.length).toBeLessThanOrEqual(shorter.length + 1);
      expect(ids(longer)).toEqual(fresh(at("12")));
    } finally {
      includes.mockRestore();
    }
  });

  it("gives, key after key, what a fresh filter gives", () => {
    const steps: ListInputs[] = [
      at("1"),
      at("12"),
      at("1"),
      at(""),
      at(" 12 "),
      at("2"),
      at("12"),
      at("USER1"),
      at("user14@"),
      at("user14@", { items: renamed }),
      at("1", { items: renamed }),
      at("12", { items: renamed }),
      at("12", { mode: "trash" }),
      at("1", { mode: "trash" }),
      at("1", { mode: "favorites" }),
      at("1", { tree: { type: "no-folder" } }),
      at("12", { typeFilter: 2 }),
      at("site 1"),
      at("site 1\nuser"),
    ];
    for (const step of steps) expect(ids(shownItemsOf(step)), JSON.stringify(step.search)).toEqual(fresh(step));
  });

  it("gives the same list again for the same inputs, and the unsearched one back when the search is cleared", () => {
    const unsearched = shownItemsOf(at(""));
    shownItemsOf(at("3"));
    expect(shownItemsOf(at("3"))).toBe(shownItemsOf(at("3")));
    expect(shownItemsOf(at("  "))).toBe(unsearched);
  });
});

describe("nodeCounts over countedIn", () => {
  const counts = nodeCounts(items, folders, countedIn("all", null));
  it.each<[string, number, number]>([
    ["personal", counts.personal, 3],
    ["noFolder", counts.noFolder, 1],
    ["folder f1 includes subfolders", counts.folder("f1"), 2],
    ["folder f3", counts.folder("f3"), 1],
    ["folder f4 (its item is in the trash)", counts.folder("f4"), 0],
    ["org counts an item of two collections once", counts.org("o1"), 3],
    ["collection c1", counts.collection("c1"), 2],
    ["collection c2", counts.collection("c2"), 1],
    ["collection folder cf1 with subfolders", counts.collectionFolder("cf1", "c1"), 1],
    ["collection folder of another collection", counts.collectionFolder("cf1", "c9"), 0],
  ])("%s", (_label, value, expected) => {
    expect(value).toBe(expected);
  });
  it("counts an item once in a collection its ids name twice, and once in each of its collections", () => {
    const twice = nodeCounts([item("dup", { organizationId: "o1", folderId: "cf1", collectionIds: ["c1", "c2", "c1"] })], folders);
    expect([twice.collection("c1"), twice.collection("c2"), twice.collectionFolder("cf1", "c1"), twice.org("o1")]).toEqual([1, 1, 1, 1]);
  });
  it("narrows with the type filter and favourites, not with trash or unsorted", () => {
    expect(nodeCounts(items, folders, countedIn("favorites", null)).personal).toBe(1);
    expect(nodeCounts(items, folders, countedIn("all", 2)).personal).toBe(1);
    const takes = (mode: ListMode) => items.filter(countedIn(mode, null));
    expect(takes("trash")).toEqual(takes("all"));
    expect(takes("unsorted")).toEqual(takes("all"));
  });
});

describe("selection helpers", () => {
  it.each<[TreeSelection, TreeSelection, boolean]>([
    [{ type: "no-folder" }, { type: "no-folder" }, true],
    [{ type: "all" }, { type: "all" }, true],
    [{ type: "personal" }, { type: "personal" }, true],
    [{ type: "all" }, { type: "personal" }, false],
    [{ type: "personal" }, { type: "no-folder" }, false],
    [{ type: "folder", folderId: "a" }, { type: "folder", folderId: "b" }, false],
    [{ type: "collection", orgId: "o", collectionId: "c" }, { type: "collection", orgId: "p", collectionId: "c" }, false],
    [{ type: "org", orgId: "o" }, { type: "collection", orgId: "o", collectionId: "c" }, false],
    [
      { type: "collection-folder", orgId: "o", collectionId: "c", folderId: "f" },
      { type: "collection-folder", orgId: "o", collectionId: "c", folderId: "f" },
      true,
    ],
  ])("sameSelection %j %j", (a, b, expected) => {
    expect(sameSelection(a, b)).toBe(expected);
  });

  it.each<[TreeSelection, [string | null, string | null, string | null]]>([
    [{ type: "folder", folderId: "f" }, ["f", null, null]],
    [{ type: "org", orgId: "o" }, [null, "o", null]],
    [{ type: "collection", orgId: "o", collectionId: "c" }, [null, "o", "c"]],
    [{ type: "collection-folder", orgId: "o", collectionId: "c", folderId: "f" }, ["f", "o", "c"]],
    [{ type: "none" }, [null, null, null]],
    [{ type: "no-folder" }, [null, null, null]],
    [{ type: "all" }, [null, null, null]],
    [{ type: "personal" }, [null, null, null]],
  ])("placement of %j", (selection, [folderId, organizationId, collectionId]) => {
    expect(placementFromSelection(selection)).toEqual({ folderId, organizationId, collectionId });
  });

  it.each<[TreeSelection, ListMode, string[]]>([
    [{ type: "folder", folderId: "f3" }, "all", ["Pessoal", "F1", "F2", "F3"]],
    [{ type: "folder", folderId: "f3" }, "trash", ["Lixeira"]],
    [{ type: "org", orgId: "o1" }, "unsorted", ["Sem organização"]],
    [{ type: "no-folder" }, "favorites", ["Pessoal", "Sem pasta"]],
    [{ type: "org", orgId: "gone" }, "all", ["Organização", "Todos"]],
    [{ type: "collection", orgId: "o1", collectionId: "gone" }, "all", ["Acme", "Coleção"]],
    [{ type: "collection-folder", orgId: "o1", collectionId: "c1", folderId: "cf2" }, "all", ["Acme", "Time", "CF1", "CF2"]],
    [{ type: "none" }, "all", []],
    [{ type: "all" }, "favorites", []],
    [{ type: "all" }, "trash", ["Lixeira"]],
    [{ type: "personal" }, "all", ["Pessoal"]],
  ])("breadcrumb of %j in %s", (tree, mode, expected) => {
    expect(breadcrumbPath(tree, mode, folders, orgs, collections)).toEqual(expected);
  });

  it("breadcrumb of a folder whose parent is unknown shows only that folder", () => {
    expect(breadcrumbPath({ type: "folder", folderId: "x" }, "all", [folder("x", "missing")], orgs, collections)).toEqual(["Pessoal", "X"]);
  });
});

describe("list texts", () => {
  it.each<[ListMode, number | null, string, string[]]>([
    ["all", null, "", []],
    ["favorites", 1, "", ["Favoritos", "Login"]],
    ["trash", null, "   ", ["Lixeira", "“   ”"]],
    ["unsorted", 3, "x", ["Sem organização", "Cartão", "“x”"]],
  ])("chips for %s / %s / %j", (mode, typeFilter, search, expected) => {
    expect(listChips({ mode, typeFilter, search }).map((c) => c.label)).toEqual(expected);
  });

  it.each([
    [0, "0 itens"],
    [1, "1 item"],
    [2, "2 itens"],
  ])("count %i", (n, text) => expect(countLabel(n)).toBe(text));

  const f4: TreeSelection = { type: "folder", folderId: "f4" };
  const f1: TreeSelection = { type: "folder", folderId: "f1" };
  it.each<[string, TreeSelection, ListMode, number | null, string, string | null]>([
    ["empty trash while the node holds items", f1, "trash", null, "", "A lixeira está vazia."],
    ["no favourite while the node holds items", { type: "no-folder" }, "favorites", null, "", "Nenhum favorito aqui ainda."],
    ["favourites and type", { type: "no-folder" }, "favorites", 1, "", "Há itens aqui, mas nenhum com Favoritos + Login."],
    ["a search in a node that holds items", f1, "all", null, "zzz", "Há itens aqui, mas nenhum com “zzz”."],
    ["search in an empty node", f4, "all", null, "   ", "Nada encontrado."],
    ["trash with nothing anywhere", f4, "trash", 3, "", "A lixeira está vazia."],
    ["plain empty node", f4, "all", null, "", "Nenhum item aqui ainda."],
  ])("empty message: %s", (_label, tree, mode, typeFilter, search, expected) => {
    const pool = items.filter((i) => i.id !== "trashed" && i.id !== "trashedauth");
    const shownPool = visibleItems(pool, folders, tree, mode, typeFilter, search);
    expect(emptyListMessage(shownPool.length, pool, folders, tree, { mode, typeFilter, search })?.text ?? null).toBe(expected);
  });

  it.each<[ListMode, number | null, string | null]>([
    ["trash", 1, null],
    ["unsorted", 1, null],
    ["favorites", 1, "Favoritos"],
    ["all", 3, "Cartão"],
    ["all", null, null],
  ])("breadcrumb tail in %s with type %s", (mode, typeFilter, expected) => {
    expect(filterCrumb(mode, typeFilter)).toBe(expected);
  });
});
