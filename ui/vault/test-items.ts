import type { ItemSummary } from "../api/types";

/** An item row with harmless defaults, for the list and filter tests. */
export function item(id: string, change: Partial<ItemSummary> = {}): ItemSummary {
  return {
    id,
    cipherType: 1,
    name: id,
    subtitle: null,
    favorite: false,
    reprompt: 0,
    folderId: null,
    organizationId: null,
    collectionIds: [],
    deleted: false,
    hasTotp: false,
    host: null,
    syncState: "synced",
    revisionDate: "2026-01-01T00:00:00Z",
    canEdit: true,
    ...change,
  };
}
