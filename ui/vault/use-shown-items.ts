import { useShallow } from "zustand/react/shallow";
import type { ItemSummary } from "../api/types";
import { useVaultStore, type VaultStore } from "../stores/vault";
import { visibleItems } from "./filters";

type Inputs = Parameters<typeof visibleItems<ItemSummary>>;

// The list and the detail pane ask for the same answer on the same render:
// the last one is kept, so a keystroke in a large vault filters it once.
let last: { inputs: Inputs; shown: ItemSummary[] } | null = null;

function shownFor(inputs: Inputs): ItemSummary[] {
  if (last && inputs.every((part, i) => Object.is(part, last!.inputs[i]))) return last.shown;
  const shown = visibleItems(...inputs);
  last = { inputs, shown };
  return shown;
}

export type ListInputs = Pick<VaultStore, "items" | "folders" | "tree" | "mode" | "typeFilter" | "search">;

/** What the list is made of: the store's items and folders, and the tree place, mode, type filter and search that pick from them. */
export function useListInputs(): ListInputs {
  return useVaultStore(
    useShallow((s) => ({ items: s.items, folders: s.folders, tree: s.tree, mode: s.mode, typeFilter: s.typeFilter, search: s.search })),
  );
}

/** The items the list shows for these inputs. */
export function shownItemsOf({ items, folders, tree, mode, typeFilter, search }: ListInputs): ItemSummary[] {
  return shownFor([items, folders, tree, mode, typeFilter, search]);
}

/** The items the list shows: the store's items under its tree place, mode, type filter and search. */
export function useShownItems(): ItemSummary[] {
  return shownItemsOf(useListInputs());
}
