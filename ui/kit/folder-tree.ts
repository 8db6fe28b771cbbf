import type { FolderView } from "../api/types";

export interface FolderNode {
  folder: FolderView;
  children: FolderNode[];
}

export const parentOf = (folder: FolderView): string | null => folder.parentId ?? null;

// Children by parent id, worked out once per folder list: the tree asks for
// many subtrees of the same list, and scanning it for each would be quadratic.
const childIndexes = new WeakMap<readonly FolderView[], Map<string | null, FolderView[]>>();
function childrenByParent(folders: readonly FolderView[]): Map<string | null, FolderView[]> {
  let index = childIndexes.get(folders);
  if (!index) {
    index = new Map();
    for (const folder of folders) {
      const parent = parentOf(folder);
      const siblings = index.get(parent);
      if (siblings) siblings.push(folder);
      else index.set(parent, [folder]);
    }
    childIndexes.set(folders, index);
  }
  return index;
}

/** The folder id followed by all its descendants, depth first; a cycle in the parent links ends the walk. */
export function folderSubtree(folders: readonly FolderView[], id: string): string[] {
  const children = childrenByParent(folders);
  const out: string[] = [];
  const seen = new Set<string>();
  const walk = (current: string) => {
    if (seen.has(current)) return;
    seen.add(current);
    out.push(current);
    for (const folder of children.get(current) ?? []) walk(folder.id);
  };
  walk(id);
  return out;
}

/** Nested nodes under `parent`; a folder whose parent is not among `folders` (or that sits in a cycle) is not reached. */
export function buildFolderTree(folders: readonly FolderView[], parent: string | null): FolderNode[] {
  const children = childrenByParent(folders);
  const seen = new Set<string>();
  const build = (at: string | null): FolderNode[] => {
    const nodes: FolderNode[] = [];
    for (const folder of children.get(at) ?? []) {
      if (seen.has(folder.id)) continue;
      seen.add(folder.id);
      nodes.push({ folder, children: build(folder.id) });
    }
    return nodes;
  };
  return build(parent);
}
