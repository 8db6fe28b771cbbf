import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { CollectionView, FolderView, ItemSummary, OrganizationSummary, VaultListing } from "../api/types";
import type { AdminView } from "./catalogue";
import { latestGate } from "./latest";

export type VaultView = "items" | "authenticator" | "generator" | "sends" | "settings" | "conflicts" | "account" | AdminView;

export type SettingsTab = "general" | "sync" | "storage" | "server" | "data" | "about";

export type ListMode = "all" | "favorites" | "unsorted" | "trash";

export type TreeSelection =
  | { type: "none" }
  | { type: "all" }
  | { type: "personal" }
  | { type: "no-folder" }
  | { type: "org"; orgId: string }
  | { type: "collection"; orgId: string; collectionId: string }
  | { type: "folder"; folderId: string }
  | { type: "collection-folder"; orgId: string; collectionId: string; folderId: string };

/** "new", "new:" and an item type, or an item id. */
export type EditTarget = string;

export interface VaultState {
  items: ItemSummary[];
  folders: FolderView[];
  organizations: OrganizationSummary[];
  collections: CollectionView[];
  pending: number;
  conflicts: number;
  loaded: boolean;
  error: string | null;
  view: VaultView;
  settingsTab: SettingsTab | null;
  tree: TreeSelection;
  mode: ListMode;
  typeFilter: number | null;
  /** The search the list filters by. */
  search: string;
  /** Text typed in the search field that the list has not taken yet: the field shows it over `search`. */
  typedSearch: string | null;
  selectedId: string | null;
  editing: EditTarget | null;
}

export interface VaultActions {
  /** Reloads the listing; never rejects. */
  load(): Promise<void>;
  /**
   * Joins the load on its way, keeps a listing loaded since the last reset,
   * or starts a load: for the unlocked layout's mount, whose listing the
   * unlock has usually asked for, or stored, already.
   */
  open(): Promise<void>;
  setView(view: VaultView): void;
  openSettings(tab: SettingsTab): void;
  setTree(tree: TreeSelection): void;
  setMode(mode: ListMode): void;
  setTypeFilter(type: number | null): void;
  /**
   * The search. A `typed` one, from the search field, is drawn in the field
   * at once and reaches the list after the frame that draws it: over a large
   * vault the filter takes longer than a frame, and the letter does not wait
   * for it. Any other reaches the list at once.
   */
  setSearch(text: string, typed?: boolean): void;
  select(id: string | null): void;
  edit(target: EditTarget | null): void;
  reset(): void;
}

export type VaultStore = VaultState & VaultActions;

export const initialVaultState: VaultState = {
  items: [],
  folders: [],
  organizations: [],
  collections: [],
  pending: 0,
  conflicts: 0,
  loaded: false,
  error: null,
  view: "items",
  settingsTab: null,
  tree: { type: "none" },
  mode: "all",
  typeFilter: null,
  search: "",
  typedSearch: null,
  selectedId: null,
  editing: null,
};

/**
 * Keeps the tree's place while what it points to exists. The first load, and a
 * place whose organization or folder is gone, land on every item: any narrower
 * default would hide items from a list the user takes for the whole vault.
 */
export function reconcileTreeSelection(
  tree: TreeSelection,
  organizations: readonly OrganizationSummary[],
  folders: readonly FolderView[],
): TreeSelection {
  switch (tree.type) {
    case "all":
    case "personal":
    case "no-folder":
      return tree;
    case "org":
    case "collection":
      if (organizations.some((org) => org.id === tree.orgId)) return tree;
      break;
    case "folder":
    case "collection-folder":
      if (folders.some((folder) => folder.id === tree.folderId)) return tree;
      break;
    case "none":
      break;
  }
  return { type: "all" };
}

// Only the listing's own members enter the store: any other member of the
// answer (one named like a navigation field, say) must not overwrite state.
function listingFields(answer: Partial<VaultListing> | null) {
  return {
    items: answer?.items ?? [],
    folders: answer?.folders ?? [],
    organizations: answer?.organizations ?? [],
    collections: answer?.collections ?? [],
    pending: answer?.pending ?? 0,
    conflicts: answer?.conflicts ?? 0,
  };
}

export function createVaultStore() {
  // A reset (lock, sign-out, storage change) makes every listing still on
  // its way stale, so nothing of the closed vault comes back after it.
  const gate = latestGate();
  // The newest load while it runs.
  let loading: Promise<void> | null = null;
  // Cancels the typed search's way to the list while it waits for the paint.
  let handOver: (() => void) | null = null;
  const stopHandOver = () => {
    handOver?.();
    handOver = null;
  };
  return createStore<VaultStore>()((set, get) => ({
    ...initialVaultState,
    load() {
      const fresh = gate.begin();
      const done = (async () => {
        try {
          const answer = await api.list();
          if (!fresh()) return;
          const listing = listingFields(answer);
          const tree = reconcileTreeSelection(get().tree, listing.organizations, listing.folders);
          set({ ...listing, loaded: true, error: null, tree });
        } catch (failure) {
          if (!fresh()) return;
          set({ loaded: true, error: errorMessage(failure) });
        }
      })().finally(() => {
        if (loading === done) loading = null;
      });
      loading = done;
      return done;
    },
    open() {
      // Every session's end resets the store, so a listing it holds is the open vault's.
      if (loading) return loading;
      return get().loaded ? Promise.resolve() : get().load();
    },
    setView(view) {
      set({ view, editing: null, settingsTab: null });
    },
    openSettings(tab) {
      set({ view: "settings", settingsTab: tab, editing: null });
    },
    setTree(tree) {
      const { mode } = get();
      set({ tree, mode: mode === "trash" || mode === "unsorted" ? "all" : mode, selectedId: null, editing: null });
    },
    setMode(mode) {
      set({ mode, view: "items", selectedId: null, editing: null });
    },
    setTypeFilter(typeFilter) {
      set({ typeFilter, view: "items", selectedId: null, editing: null });
    },
    setSearch(search, typed = false) {
      if (!typed) {
        stopHandOver();
        return set({ search, typedSearch: null, view: "items" });
      }
      set({ typedSearch: search, view: "items" });
      // Keys faster than frames join the hand-over on its way, which takes the newest text.
      if (handOver) return;
      // A frame callback runs before the frame's paint, a task it queues after it.
      let timer: ReturnType<typeof setTimeout> | undefined;
      const frame = requestAnimationFrame(() => {
        timer = setTimeout(() => {
          handOver = null;
          const { typedSearch } = get();
          if (typedSearch !== null) set({ search: typedSearch, typedSearch: null });
        }, 0);
      });
      handOver = () => {
        cancelAnimationFrame(frame);
        clearTimeout(timer);
      };
    },
    select(selectedId) {
      set({ selectedId, editing: null });
    },
    edit(editing) {
      set({ editing });
    },
    reset() {
      gate.invalidate();
      loading = null;
      stopHandOver();
      set({ ...initialVaultState });
    },
  }));
}

export const vaultStore = createVaultStore();

export function useVaultStore<T>(selector: (state: VaultStore) => T): T {
  return useStore(vaultStore, selector);
}
