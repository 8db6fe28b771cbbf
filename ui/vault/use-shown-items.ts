import { useShallow } from "zustand/react/shallow";
import type { ItemSummary } from "../api/types";
import { useVaultStore, type VaultStore } from "../stores/vault";
import { keptFilter } from "./filters";

// The list and the detail pane ask for the same answer on the same render:
// the filter keeps its last answers, so a keystroke in a large vault filters
// it once, and only among what could still match.
const shownFor = keptFilter<ItemSummary>();

export type ListInputs = Pick<VaultStore, "items" | "folders" | "tree" | "mode" | "typeFilter" | "search">;

/** What the list is made of: the store's items and folders, and the tree place, mode, type filter and search that pick from them. */
export function useListInputs(): ListInputs {
  return useVaultStore(
    useShallow((s) => ({ items: s.items, folders: s.folders, tree: s.tree, mode: s.mode, typeFilter: s.typeFilter, search: s.search })),
  );
}

/** The items the list shows for these inputs. */
export function shownItemsOf({ items, folders, tree, mode, typeFilter, search }: ListInputs): ItemSummary[] {
  return shownFor(items, folders, tree, mode, typeFilter, search);
}

/** The items the list shows: the store's items under its tree place, mode, type filter and search. */
export function useShownItems(): ItemSummary[] {
  return shownItemsOf(useListInputs());
}
