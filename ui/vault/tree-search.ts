import type { CollectionView, FolderView, OrganizationSummary } from "../api/types";
import type { TreeSelection } from "../stores/vault";
import type { NodeCounts } from "./filters";

export interface TreeSearchResult {
  key: string;
  label: string;
  selection: TreeSelection;
  count: number;
}

/** Organizations, then collections, then folders whose names contain `term` (trimmed, lower-cased), each in list order. */
export function treeSearchResults(
  term: string,
  organizations: readonly OrganizationSummary[],
  collections: readonly CollectionView[],
  folders: readonly FolderView[],
  counts: NodeCounts,
): TreeSearchResult[] {
  const hit = (name: string) => name.toLowerCase().includes(term);
  const orgById = new Map(organizations.map((org) => [org.id, org]));
  const collectionById = new Map(collections.map((c) => [c.id, c]));
  const results: TreeSearchResult[] = [];
  for (const org of organizations) {
    if (!hit(org.name)) continue;
    results.push({ key: `org-${org.id}`, label: org.name, selection: { type: "org", orgId: org.id }, count: counts.org(org.id) });
  }
  for (const collection of collections) {
    if (!hit(collection.name)) continue;
    const org = orgById.get(collection.organizationId);
    results.push({
      key: `col-${collection.id}`,
      label: org ? `${collection.name} · ${org.name}` : collection.name,
      selection: { type: "collection", orgId: collection.organizationId, collectionId: collection.id },
      count: counts.collection(collection.id),
    });
  }
  for (const folder of folders) {
    if (!hit(folder.name)) continue;
    const collection = folder.collectionId ? collectionById.get(folder.collectionId) : undefined;
    results.push(
      collection
        ? {
            key: `folder-${folder.id}`,
            label: `${folder.name} · ${collection.name}`,
            selection: {
              type: "collection-folder",
              orgId: collection.organizationId,
              collectionId: collection.id,
              folderId: folder.id,
            },
            count: counts.collectionFolder(folder.id, collection.id),
          }
        : {
            key: `folder-${folder.id}`,
            label: folder.name,
            selection: { type: "folder", folderId: folder.id },
            count: counts.folder(folder.id),
          },
    );
  }
  return results;
}

export const orgRoleLabel = (orgType: number): string => (orgType === 0 ? "Proprietário" : orgType === 1 ? "Admin" : "Usuário");

/** Who may manage an organization's collections and name from the tree. */
export function canManageOrganization(org: OrganizationSummary, syncEnabled: boolean): boolean {
  return syncEnabled && org.usable && (org.orgType === 0 || org.orgType === 1);
}
