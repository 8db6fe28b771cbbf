// The folder tree's personal section and its folder rows, with the inline
// name editors shown in their place.
import { useMemo, type ReactNode } from "react";
import { Icon, cx } from "../kit";
import { useVaultStore, type TreeSelection } from "../stores/vault";
import { buildFolderTree, type FolderNode, type NodeCounts } from "./filters";
import { CountBadge, InlineNameEditor, SectionCount, TreeActionButton, TreeActions } from "./tree-controls";
import { setTree, type NameEditor, type TreeEditing } from "./tree-editing";

/** What every row of the tree reads: the counts, which nodes are open, the current selection and the open editor. */
export interface TreeView {
  counts: NodeCounts;
  isOpen(key: string): boolean;
  toggle(key: string): void;
  expand(key: string): void;
  highlighted(selection: TreeSelection): boolean;
  editing: TreeEditing;
}

/** Where a folder row sits: personal, or inside one collection of one organization. */
export type FolderPlace = { orgId: string; collectionId: string } | null;

export function NewFolderEditor({ editing }: { editing: TreeEditing }) {
  const { newFolder, setOpened } = editing;
  return (
    <InlineNameEditor
      value={newFolder?.name ?? ""}
      placeholder="Nome da pasta"
      busy={editing.busy}
      onChange={(name) => newFolder && setOpened({ ...newFolder, name })}
      onSubmit={() => void editing.submitNewFolder()}
      onCancel={editing.close}
    />
  );
}

/** The name editor of this kind for this organization or collection ("" for a new organization), if it is the one open. */
export function nameEditorFor(editing: TreeEditing, kind: NameEditor["kind"], id: string, placeholder: string): ReactNode | null {
  const { nameEditor } = editing;
  if (!nameEditor || nameEditor.kind !== kind) return null;
  const editorId = nameEditor.kind === "new-org" ? "" : nameEditor.kind === "new-collection" ? nameEditor.orgId : nameEditor.id;
  if (editorId !== id) return null;
  return (
    <InlineNameEditor
      value={nameEditor.name}
      placeholder={placeholder}
      busy={editing.busy}
      onChange={(name) => editing.setOpened({ ...nameEditor, name })}
      onSubmit={() => void editing.submitNameEditor()}
      onCancel={editing.close}
    />
  );
}

export function FolderRow({ node, place, view }: { node: FolderNode; place: FolderPlace; view: TreeView }) {
  const { folder } = node;
  const { editing, counts, highlighted } = view;
  const { rename, newFolder, setOpened } = editing;
  const key = `folder-${folder.id}`;
  if (rename?.id === folder.id) {
    return (
      <li>
        <InlineNameEditor
          value={rename.name}
          placeholder="Nome da pasta"
          busy={editing.busy}
          onChange={(name) => setOpened({ kind: "rename-folder", id: folder.id, name })}
          onSubmit={() => void editing.submitRename()}
          onCancel={editing.close}
        />
      </li>
    );
  }
  const editorHere = newFolder?.at.kind === "folder" && newFolder.at.folderId === folder.id;
  const open = view.isOpen(key);
  const expandable = node.children.length > 0 || editorHere;
  const selection: TreeSelection = place
    ? { type: "collection-folder", orgId: place.orgId, collectionId: place.collectionId, folderId: folder.id }
    : { type: "folder", folderId: folder.id };
  const count = place ? counts.collectionFolder(folder.id, place.collectionId) : counts.folder(folder.id);
  return (
    <li>
      <div className={cx("ts-tree-row", highlighted(selection) && "ts-tree-row-current")}>
        <button type="button" className="ts-tree-expander" aria-label={open ? "Recolher" : "Expandir"} onClick={() => view.toggle(key)}>
          {expandable && <Icon name={open ? "chevron-down" : "chevron-right"} size={14} />}
        </button>
        <button
          type="button"
          className="ts-tree-main"
          aria-current={highlighted(selection) || undefined}
          onClick={() => setTree(selection)}
          onDoubleClick={() => view.toggle(key)}
        >
          <Icon name="folder" size={15} fill={open && node.children.length > 0 ? "currentColor" : "none"} />
          <span className="ts-tree-label" title={folder.name}>
            {folder.name}
          </span>
          <CountBadge count={count} />
        </button>
        <TreeActions>
          <TreeActionButton label="Nova subpasta" icon="plus" onClick={() => editing.openNewFolder({ kind: "folder", folderId: folder.id })} />
          <TreeActionButton label="Renomear" icon="pencil" onClick={() => setOpened({ kind: "rename-folder", id: folder.id, name: folder.name })} />
          <TreeActionButton
            label="Excluir"
            icon="trash"
            onClick={() => setOpened({ kind: "delete-folder", folder: { id: folder.id, name: folder.name } })}
          />
        </TreeActions>
      </div>
      {open && (node.children.length > 0 || editorHere) && (
        <ul>
          {node.children.map((child) => (
            <FolderRow key={child.folder.id} node={child} place={place} view={view} />
          ))}
          {editorHere && (
            <li>
              <NewFolderEditor editing={editing} />
            </li>
          )}
        </ul>
      )}
    </li>
  );
}

const noFolder: TreeSelection = { type: "no-folder" };
const personal: TreeSelection = { type: "personal" };

/** "Pessoal": the folders outside every organization, and the items in none. */
export function PersonalSection({ view }: { view: TreeView }) {
  const folders = useVaultStore((s) => s.folders);
  const personalTree = useMemo(
    () =>
      buildFolderTree(
        folders.filter((f) => !f.collectionId),
        null,
      ),
    [folders],
  );
  const { counts, highlighted, isOpen, toggle, editing } = view;
  return (
    <li className="ts-tree-section">
      <div className={cx("ts-tree-row ts-tree-header", highlighted(personal) && "ts-tree-row-current")}>
        <button
          type="button"
          className="ts-tree-expander"
          aria-label={isOpen("personal") ? "Recolher Pessoal" : "Expandir Pessoal"}
          aria-expanded={isOpen("personal")}
          onClick={() => toggle("personal")}
        >
          <Icon name={isOpen("personal") ? "chevron-down" : "chevron-right"} size={14} />
        </button>
        <button
          type="button"
          className="ts-tree-main"
          aria-current={highlighted(personal) || undefined}
          onClick={() => setTree(personal)}
          onDoubleClick={() => toggle("personal")}
        >
          <span className="ts-tree-label">Pessoal</span>
          <SectionCount count={counts.personal} />
        </button>
        <TreeActions>
          <TreeActionButton label="Nova pasta pessoal" icon="plus" onClick={() => editing.openNewFolder({ kind: "root" })} />
        </TreeActions>
      </div>
      {isOpen("personal") && (
        <ul>
          <li>
            <div className={cx("ts-tree-row", highlighted(noFolder) && "ts-tree-row-current")}>
              {/* The expander's room, so the folders line up with this row as its siblings. */}
              <span className="ts-tree-expander" aria-hidden="true" />
              <button type="button" className="ts-tree-main" aria-current={highlighted(noFolder) || undefined} onClick={() => setTree(noFolder)}>
                <Icon name="folder" size={15} />
                <span className="ts-tree-label">Sem pasta</span>
                <CountBadge count={counts.noFolder} />
              </button>
            </div>
          </li>
          {personalTree.map((node) => (
            <FolderRow key={node.folder.id} node={node} place={null} view={view} />
          ))}
          {editing.newFolder?.at.kind === "root" && (
            <li>
              <NewFolderEditor editing={editing} />
            </li>
          )}
        </ul>
      )}
    </li>
  );
}
