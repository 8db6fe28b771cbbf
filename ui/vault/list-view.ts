import type { FolderView, ItemSummary, ItemSyncState } from "../api/types";
import type { ListMode, TreeSelection } from "../stores/vault";
import { itemTypeLabels } from "../shared/item-filters";
import { visibleItems } from "./filters";

export const modeChipLabels: Readonly<Record<Exclude<ListMode, "all">, string>> = {
  favorites: "Favoritos",
  unsorted: "Sem organização",
  trash: "Lixeira",
};

export const syncStateLabels: Readonly<Partial<Record<ItemSyncState, string>>> = {
  pending_create: "Aguardando envio",
  pending_update: "Alteração não enviada",
  pending_delete: "Exclusão não enviada",
  conflict: "Conflito",
};

export type ChipKind = "mode" | "type" | "search";

export interface ListChip {
  kind: ChipKind;
  label: string;
}

export interface ListFilters {
  mode: ListMode;
  typeFilter: number | null;
  search: string;
}

export function typeLabel(type: number): string {
  return itemTypeLabels[type] ?? "Item";
}

/** One chip per active filter, in the order the list shows them; the search chip shows the text as typed. */
export function listChips({ mode, typeFilter, search }: ListFilters): ListChip[] {
  const chips: ListChip[] = [];
  if (mode !== "all") chips.push({ kind: "mode", label: modeChipLabels[mode] });
  if (typeFilter != null) chips.push({ kind: "type", label: typeLabel(typeFilter) });
  if (search !== "") chips.push({ kind: "search", label: `“${search}”` });
  return chips;
}

export function countLabel(count: number): string {
  return `${count} ${count === 1 ? "item" : "itens"}`;
}

// What an empty mode says when no other filter is set.
const emptyModeTexts: Readonly<Record<Exclude<ListMode, "all">, string>> = {
  favorites: "Nenhum favorito aqui ainda.",
  unsorted: "Nenhum item sem organização aqui.",
  trash: "A lixeira está vazia.",
};

/** The message that takes the rows' place when nothing is shown, or null while something is. */
export function emptyListMessage(
  shownCount: number,
  items: readonly ItemSummary[],
  folders: readonly FolderView[],
  tree: TreeSelection,
  filters: ListFilters,
): { text: string; showAll: boolean } | null {
  if (shownCount > 0) return null;
  // The mode alone is where the user stands, not a filter hiding rows.
  const narrowed = filters.typeFilter != null || filters.search !== "";
  if (!narrowed && filters.mode !== "all") return { text: emptyModeTexts[filters.mode], showAll: false };
  if (narrowed && visibleItems(items, folders, tree, "all", null, "").length > 0) {
    return {
      text: `Há itens aqui, mas nenhum com ${listChips(filters)
        .map((c) => c.label)
        .join(" + ")}.`,
      showAll: true,
    };
  }
  if (filters.search !== "") return { text: "Nada encontrado.", showAll: false };
  if (filters.mode === "trash") return { text: "A lixeira está vazia.", showAll: false };
  return { text: "Nenhum item aqui ainda.", showAll: false };
}

/** The breadcrumb's tail after the path: nothing for trash and unsorted, else favourites or the type. */
export function filterCrumb(mode: ListMode, typeFilter: number | null): string | null {
  if (mode === "trash" || mode === "unsorted") return null;
  if (mode === "favorites") return "Favoritos";
  return typeFilter != null ? typeLabel(typeFilter) : null;
}
