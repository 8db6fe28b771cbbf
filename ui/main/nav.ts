import {
  CircleQuestionMark,
  CreditCard,
  FolderInput,
  GitCompareArrows,
  IdCard,
  KeyRound,
  Layers,
  Send,
  Settings,
  Sparkles,
  Star,
  StickyNote,
  Timer,
  Trash,
  type LucideIcon,
} from "lucide-react";
import { ADMIN_VIEWS, isViewOffered, type AdminView } from "../stores/catalogue";
import type { ListMode, VaultView } from "../stores/vault";

const adminViews = new Set<string>(ADMIN_VIEWS);

export function isAdminView(view: string): view is AdminView {
  return adminViews.has(view);
}

/** What the content area shows for a view. */
export type ContentKind = VaultView;

/**
 * The screen of a view. An administration view the roles do not open (a
 * stale view key, or roles that changed) falls back to the items layout, and
 * so does any view this page does not know.
 */
export function contentFor(view: string, roles: readonly string[]): ContentKind {
  if (isAdminView(view)) return isViewOffered(view, roles) ? view : "items";
  switch (view) {
    case "authenticator":
    case "generator":
    case "sends":
    case "settings":
    case "conflicts":
    case "account":
      return view;
    default:
      return "items";
  }
}

/** Where an item entry of the sidebar leads, and what marks it current. */
export interface ListEntry {
  label: string;
  icon: LucideIcon;
  mode: ListMode;
  type: number | null;
}

export const listEntries: readonly ListEntry[] = [
  { label: "Todos os itens", icon: Layers, mode: "all", type: null },
  { label: "Favoritos", icon: Star, mode: "favorites", type: null },
  { label: "Sem organização", icon: FolderInput, mode: "unsorted", type: null },
  { label: "Lixeira", icon: Trash, mode: "trash", type: null },
];

export const typeEntries: readonly ListEntry[] = [
  { label: "Logins", icon: KeyRound, mode: "all", type: 1 },
  { label: "Cartões", icon: CreditCard, mode: "all", type: 3 },
  { label: "Identidades", icon: IdCard, mode: "all", type: 4 },
  { label: "Notas seguras", icon: StickyNote, mode: "all", type: 2 },
];

/**
 * Whether a list entry is the current page. "Todos os itens" and the type
 * entries name a type filter (or its absence); the other modes are current
 * whatever the type filter.
 */
export function isListEntryActive(entry: ListEntry, state: { view: VaultView; mode: ListMode; typeFilter: number | null }): boolean {
  if (state.view !== "items" || state.mode !== entry.mode) return false;
  return entry.mode !== "all" || state.typeFilter === entry.type;
}

export const toolIcons = {
  authenticator: Timer,
  generator: Sparkles,
  sends: Send,
  conflicts: GitCompareArrows,
  settings: Settings,
  help: CircleQuestionMark,
} satisfies Record<string, LucideIcon>;
