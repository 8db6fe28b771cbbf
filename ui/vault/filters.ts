import type { CollectionView, FolderView, ItemSummary, OrganizationSummary } from "../api/types";
import { folderSubtree, parentOf } from "../kit/folder-tree";
import { AUTHENTICATOR_TYPE, nodeMatcher, type ItemFields } from "../shared/item-filters";
import type { ListMode, TreeSelection } from "../stores/vault";

export { buildFolderTree, folderSubtree, type FolderNode } from "../kit/folder-tree";

// What the tree counts and what the list shows are decided here (with the
// filters other screens share, in shared/item-filters), over the store's
// lists, so every column agrees. Nothing sorts: the listing arrives ordered
// and each filter keeps its input order.

export function sameSelection(a: TreeSelection, b: TreeSelection): boolean {
  if (a.type !== b.type) return false;
  switch (a.type) {
    case "none":
    case "all":
    case "personal":
    case "no-folder":
      return true;
    case "folder":
      return b.type === "folder" && a.folderId === b.folderId;
    case "org":
      return b.type === "org" && a.orgId === b.orgId;
    case "collection":
      return b.type === "collection" && a.orgId === b.orgId && a.collectionId === b.collectionId;
    case "collection-folder":
      return b.type === "collection-folder" && a.orgId === b.orgId && a.collectionId === b.collectionId && a.folderId === b.folderId;
  }
}

// What the list and the tree's counts may show at all: nothing deleted, no authenticator entry.
const listable = (item: ItemFields) => !item.deleted && item.cipherType !== AUTHENTICATOR_TYPE;

export function itemInNode(item: ItemFields, selection: TreeSelection, folders: readonly FolderView[]): boolean {
  return nodeMatcher(selection, folders)(item);
}

type SearchFields = Pick<ItemSummary, "name" | "subtitle" | "host">;

// The lower-cased text a search looks in, made once per item object (a new
// listing brings new objects), not again on every keystroke: the fields on
// lines of their own, one string to look in. A term typed in the search
// field holds no line break, so no match spans two fields.
const searchTexts = new WeakMap<SearchFields, string>();

function searchTextOf(item: SearchFields): string {
  let text = searchTexts.get(item);
  if (text === undefined) {
    text = [item.name, item.subtitle, item.host]
      .filter((field) => field != null)
      .join("\n")
      .toLowerCase();
    searchTexts.set(item, text);
  }
  return text;
}

/** `term` is already trimmed and lower-cased. */
export function matchesSearch(item: SearchFields, term: string): boolean {
  return searchTextOf(item).includes(term);
}

export const searchTerm = (search: string): string => search.trim().toLowerCase();

export function visibleItems<T extends ItemFields>(
  items: readonly T[],
  folders: readonly FolderView[],
  tree: TreeSelection,
  mode: ListMode,
  typeFilter: number | null,
  search: string,
): T[] {
  const term = searchTerm(search);
  if (mode === "trash") {
    return items.filter(
      (item) => item.deleted && (typeFilter == null || item.cipherType === typeFilter) && (term === "" || matchesSearch(item, term)),
    );
  }
  const inNode = nodeMatcher(tree, folders);
  // One pass, the listable test included: the first listing of a large vault runs this over every item.
  return items.filter((item) => {
    if (!listable(item)) return false;
    if (typeFilter != null && item.cipherType !== typeFilter) return false;
    if (mode === "unsorted") {
      if (item.organizationId || item.collectionIds.length > 0 || item.folderId) return false;
    } else if (!inNode(item)) return false;
    if (mode === "favorites" && !item.favorite) return false;
    return term === "" || matchesSearch(item, term);
  });
}

type FilterInputs<T> = [items: readonly T[], folders: readonly FolderView[], tree: TreeSelection, mode: ListMode, typeFilter: number | null];

/**
 * `visibleItems` that keeps its last answers. The items under one place, mode
 * and type are picked once for every search over them (and are the answer
 * with no search), and a term that holds the last one looks only among that
 * one's matches: whatever holds the longer term holds the shorter. So each
 * key typed in a large vault tests only what could still match.
 */
export function keptFilter<T extends ItemFields>(): (...inputs: [...FilterInputs<T>, search: string]) => T[] {
  let picked: { inputs: FilterInputs<T>; items: T[] } | null = null;
  let last: { term: string; shown: T[] } | null = null;
  return (items, folders, tree, mode, typeFilter, search) => {
    const inputs: FilterInputs<T> = [items, folders, tree, mode, typeFilter];
    if (!picked || inputs.some((part, i) => !Object.is(part, picked!.inputs[i]))) {
      picked = { inputs, items: visibleItems(items, folders, tree, mode, typeFilter, "") };
      last = null;
    }
    const term = searchTerm(search);
    if (term === "") return picked.items;
    if (last?.term === term) return last.shown;
    const from = last && term.includes(last.term) ? last.shown : picked.items;
    last = { term, shown: from.filter((item) => matchesSearch(item, term)) };
    return last.shown;
  };
}

/** What the tree counts under a mode and type filter: what the list may show, narrowed by the type and favourites (trash and unsorted do not narrow it). */
export function countedIn(mode: ListMode, typeFilter: number | null): (item: ItemFields) => boolean {
  return (item) => listable(item) && (typeFilter == null || item.cipherType === typeFilter) && (mode !== "favorites" || item.favorite);
}

export interface NodeCounts {
  personal: number;
  noFolder: number;
  folder(folderId: string): number;
  org(orgId: string): number;
  collection(collectionId: string): number;
  collectionFolder(folderId: string, collectionId: string): number;
}

/**
 * Counts over the items `counted` takes (all by default). Direct counts are
 * gathered in one pass over the items, the test included, and a folder's total
 * sums its subtree, so a tree of many rows stays cheap.
 */
export function nodeCounts(
  items: readonly ItemFields[],
  folders: readonly FolderView[],
  counted: (item: ItemFields) => boolean = () => true,
): NodeCounts {
  let personal = 0;
  let noFolder = 0;
  const personalByFolder = new Map<string, number>();
  const byOrg = new Map<string, number>();
  const byCollection = new Map<string, number>();
  const byCollectionFolder = new Map<string, Map<string, number>>();
  const bump = (map: Map<string, number>, key: string) => map.set(key, (map.get(key) ?? 0) + 1);
  for (const item of items) {
    if (!counted(item)) continue;
    if (!item.organizationId) {
      personal += 1;
      if (!item.folderId) noFolder += 1;
      else bump(personalByFolder, item.folderId);
    } else bump(byOrg, item.organizationId);
    // Most items are in no collection or one: a set of their ids only for more.
    const { collectionIds } = item;
    if (collectionIds.length === 0) continue;
    for (const collectionId of collectionIds.length === 1 ? collectionIds : new Set(collectionIds)) {
      bump(byCollection, collectionId);
      if (item.folderId) {
        let inCollection = byCollectionFolder.get(collectionId);
        if (!inCollection) byCollectionFolder.set(collectionId, (inCollection = new Map()));
        bump(inCollection, item.folderId);
      }
    }
  }
  const subtrees = new Map<string, string[]>();
  const subtree = (id: string) => {
    let ids = subtrees.get(id);
    if (!ids) subtrees.set(id, (ids = folderSubtree(folders, id)));
    return ids;
  };
  const sum = (map: Map<string, number> | undefined, id: string) =>
    map ? subtree(id).reduce((total, folderId) => total + (map.get(folderId) ?? 0), 0) : 0;
  return {
    personal,
    noFolder,
    folder: (folderId) => sum(personalByFolder, folderId),
    org: (orgId) => byOrg.get(orgId) ?? 0,
    collection: (collectionId) => byCollection.get(collectionId) ?? 0,
    collectionFolder: (folderId, collectionId) => sum(byCollectionFolder.get(collectionId), folderId),
  };
}

/** Names from the topmost known ancestor down to the folder; an unknown id (or a cycle) ends the walk upwards. */
function folderPath(folders: readonly FolderView[], id: string): string[] {
  const byId = new Map(folders.map((folder) => [folder.id, folder]));
  const names: string[] = [];
  const seen = new Set<string>();
  let current: string | null = id;
  while (current != null && !seen.has(current)) {
    seen.add(current);
    const folder = byId.get(current);
    if (!folder) break;
    names.unshift(folder.name);
    current = parentOf(folder);
  }
  return names;
}

export function breadcrumbPath(
  tree: TreeSelection,
  mode: ListMode,
  folders: readonly FolderView[],
  organizations: readonly OrganizationSummary[],
  collections: readonly CollectionView[],
): string[] {
  if (mode === "trash") return ["Lixeira"];
  if (mode === "unsorted") return ["Sem organização"];
  const orgName = (id: string) => organizations.find((org) => org.id === id)?.name ?? "Organização";
  const collectionName = (id: string) => collections.find((c) => c.id === id)?.name ?? "Coleção";
  switch (tree.type) {
    case "none":
    case "all":
      return [];
    case "personal":
      return ["Pessoal"];
    case "no-folder":
      return ["Pessoal", "Sem pasta"];
    case "folder":
      return ["Pessoal", ...folderPath(folders, tree.folderId)];
    case "org":
      return [orgName(tree.orgId), "Todos"];
    case "collection":
      return [orgName(tree.orgId), collectionName(tree.collectionId)];
    case "collection-folder":
      return [orgName(tree.orgId), collectionName(tree.collectionId), ...folderPath(folders, tree.folderId)];
  }
}
