import type { FolderView, ItemSummary } from "../api/types";
import { folderSubtree } from "../kit/folder-tree";
import type { TreeSelection } from "../stores/vault";
import type { Placement } from "./PlacementPicker";

export const itemTypeLabels: Readonly<Record<number, string>> = {
  1: "Login",
  2: "Nota segura",
  3: "Cartão",
  4: "Identidade",
  5: "Autenticador",
};

export const AUTHENTICATOR_TYPE = 5;

export type ItemFields = Pick<
  ItemSummary,
  "cipherType" | "name" | "subtitle" | "host" | "favorite" | "deleted" | "folderId" | "organizationId" | "collectionIds"
>;

export const isAuthenticatorEntry = (item: ItemFields): boolean => !item.deleted && item.cipherType === AUTHENTICATOR_TYPE;

export function authenticatorItems<T extends ItemFields>(items: readonly T[]): T[] {
  return items.filter(isAuthenticatorEntry);
}

/** A membership test for one selection, with its folder subtree worked out once. */
export function nodeMatcher(selection: TreeSelection, folders: readonly FolderView[]): (item: ItemFields) => boolean {
  switch (selection.type) {
    case "none":
      return () => false;
    case "all":
      return () => true;
    case "personal":
      return (item) => !item.organizationId;
    case "no-folder":
      return (item) => !item.folderId && !item.organizationId;
    case "folder": {
      const subtree = new Set(folderSubtree(folders, selection.folderId));
      return (item) => !item.organizationId && !!item.folderId && subtree.has(item.folderId);
    }
    case "org":
      return (item) => item.organizationId === selection.orgId;
    case "collection":
      return (item) => item.collectionIds.includes(selection.collectionId);
    case "collection-folder": {
      const subtree = new Set(folderSubtree(folders, selection.folderId));
      return (item) => item.collectionIds.includes(selection.collectionId) && !!item.folderId && subtree.has(item.folderId);
    }
  }
}

export function placementFromSelection(selection: TreeSelection): Placement {
  switch (selection.type) {
    case "folder":
      return { folderId: selection.folderId, organizationId: null, collectionId: null };
    case "org":
      return { folderId: null, organizationId: selection.orgId, collectionId: null };
    case "collection":
      return { folderId: null, organizationId: selection.orgId, collectionId: selection.collectionId };
    case "collection-folder":
      return { folderId: selection.folderId, organizationId: selection.orgId, collectionId: selection.collectionId };
    default:
      return { folderId: null, organizationId: null, collectionId: null };
  }
}
