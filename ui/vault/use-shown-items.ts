import type { ItemSummary } from "../api/types";
import { useVaultStore } from "../stores/vault";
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

/** The items the list shows: the store's items under its tree place, mode, type filter and search. */
export function useShownItems(): ItemSummary[] {
  const items = useVaultStore((s) => s.items);
  const folders = useVaultStore((s) => s.folders);
  const tree = useVaultStore((s) => s.tree);
  const mode = useVaultStore((s) => s.mode);
  const typeFilter = useVaultStore((s) => s.typeFilter);
  const search = useVaultStore((s) => s.search);
  return shownFor([items, folders, tree, mode, typeFilter, search]);
}
