import { useMemo, useState, type ReactNode } from "react";
import { Button, Icon, TextInput, cx, useRovingFocus } from "../kit";
import { unlockedSyncEnabled, useStatusStore } from "../stores/status";
import { useVaultStore, type TreeSelection } from "../stores/vault";
import { ColumnResizeHandle, useResizableColumn } from "./ResizableColumn";
import { explorerColumn } from "./column-width";
import { isAuthenticatorEntry } from "../shared/item-filters";
import { countedIn, nodeCounts, sameSelection, type NodeCounts } from "./filters";
import { CountBadge } from "./tree-controls";
import { CollectionAccess, DeleteFolderDialog, DeleteOrgOrCollectionDialog, OrganizationKeyDialog } from "./tree-dialogs";
import { setTree, useTreeEditing, type Open } from "./tree-editing";
import { OrganizationSection } from "./tree-organization";
import { PersonalSection, nameEditorFor, type TreeView } from "./tree-rows";
import { treeSearchResults } from "./tree-search";
import "./vault.css";

const defaultExpanded = (key: string) => key === "personal" || key.startsWith("org-");

/** The left column: personal folders, organizations with their collections and folders, and the name filter. */
export function FolderTree({ scope = "vault" }: { scope?: "vault" | "authenticator" }) {
  const items = useVaultStore((s) => s.items);
  const folders = useVaultStore((s) => s.folders);
  const organizations = useVaultStore((s) => s.organizations);
  const tree = useVaultStore((s) => s.tree);
  const mode = useVaultStore((s) => s.mode);
  const typeFilter = useVaultStore((s) => s.typeFilter);
  const syncEnabled = useStatusStore((s) => unlockedSyncEnabled(s.status));
  const column = useResizableColumn(explorerColumn);
  const { setGroup: setTreeGroup, onKeyDown: treeKeys, onFocus: treeFocus } = useRovingFocus<HTMLDivElement>();

  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [filter, setFilter] = useState("");
  const isOpen = (key: string) => expanded[key] ?? defaultExpanded(key);
  const toggle = (key: string) => setExpanded((e) => ({ ...e, [key]: !(e[key] ?? defaultExpanded(key)) }));
  const expand = (key: string) => setExpanded((e) => ({ ...e, [key]: true }));
  const highlighted = (selection: TreeSelection) => mode !== "trash" && mode !== "unsorted" && sameSelection(tree, selection);
  const editing = useTreeEditing(expand);

  const counts = useMemo(
    () => nodeCounts(items, folders, scope === "vault" ? countedIn(mode, typeFilter) : isAuthenticatorEntry),
    [scope, items, mode, typeFilter, folders],
  );
  const view: TreeView = { counts, isOpen, toggle, expand, highlighted, editing };
  const { opened, close } = editing;
  const term = filter.trim().toLowerCase();

  return (
    <section className="ts-folder-tree" aria-label="Pastas e coleções" {...column.region}>
      <div className="ts-tree-filter">
        <TextInput
          type="search"
          placeholder="Filtrar pastas e coleções"
          aria-label="Filtrar pastas e coleções"
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
      </div>
      {/* One Tab stop for the rows and their actions; the filter above stays a stop of its own. */}
      <div ref={setTreeGroup} className="ts-tree-scroll" onKeyDown={treeKeys} onFocus={treeFocus}>
        {term !== "" ? (
          <TreeResults term={term} counts={counts} tree={tree} />
        ) : (
          <ul className="ts-tree">
            <PersonalSection view={view} />
            {organizations.map((org) => (
              <OrganizationSection key={org.id} org={org} view={view} />
            ))}
            {syncEnabled && (
              <li className="ts-tree-section">
                {nameEditorFor(editing, "new-org", "", "Nome da organização") ?? (
                  <Button variant="ghost" size="sm" onClick={() => editing.setOpened({ kind: "new-org", name: "" })}>
                    <Icon name="plus" size={14} /> Nova organização
                  </Button>
                )}
              </li>
            )}
          </ul>
        )}
      </div>
      <ColumnResizeHandle label="Largura das pastas e coleções" column={column} />

      {opened && dialogFor(opened, close)}
    </section>
  );
}

/** The one dialog open over the tree, if what is open is a dialog. */
function dialogFor(open: Open, close: () => void): ReactNode {
  switch (open.kind) {
    case "delete-folder":
      return <DeleteFolderDialog folder={open.folder} onClose={close} />;
    case "delete":
      return <DeleteOrgOrCollectionDialog target={open.target} onClose={close} />;
    case "key-review":
      return <OrganizationKeyDialog review={open.review} onClose={close} />;
    case "access":
      return <CollectionAccess target={open.target} onClose={close} />;
    default:
      return null;
  }
}

function TreeResults({ term, counts, tree }: { term: string; counts: NodeCounts; tree: TreeSelection }) {
  const organizations = useVaultStore((s) => s.organizations);
  const collections = useVaultStore((s) => s.collections);
  const folders = useVaultStore((s) => s.folders);
  const results = treeSearchResults(term, organizations, collections, folders, counts);
  if (results.length === 0) return <p className="ts-tree-note">Nada corresponde a “{term}”.</p>;
  return (
    <ul className="ts-tree">
      {results.map((result) => (
        <li key={result.key}>
          <div className={cx("ts-tree-row", sameSelection(tree, result.selection) && "ts-tree-row-current")}>
            <button type="button" className="ts-tree-main" onClick={() => setTree(result.selection)}>
              <span className="ts-tree-label" title={result.label}>
                {result.label}
              </span>
              <CountBadge count={result.count} />
            </button>
          </div>
        </li>
      ))}
    </ul>
  );
}
