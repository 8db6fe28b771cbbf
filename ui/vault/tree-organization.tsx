// An organization's section of the folder tree: its header with the key
// warning and the managers' actions, "Todos", and its collections with their folders.
import type { CollectionView, OrganizationSummary } from "../api/types";
import { Icon, cx } from "../kit";
import { unlockedSyncEnabled, useStatusStore } from "../stores/status";
import { useVaultStore, type TreeSelection } from "../stores/vault";
import { buildFolderTree } from "./filters";
import { CountBadge, SectionCount, TreeActionButton, TreeActions } from "./tree-controls";
import { setTree } from "./tree-editing";
import { FolderRow, NewFolderEditor, nameEditorFor, type TreeView } from "./tree-rows";
import { canManageOrganization } from "./tree-search";

export function OrganizationSection({ org, view }: { org: OrganizationSummary; view: TreeView }) {
  const collections = useVaultStore((s) => s.collections);
  const syncEnabled = useStatusStore((s) => unlockedSyncEnabled(s.status));
  const { counts, highlighted, isOpen, toggle, editing } = view;
  const { setOpened } = editing;
  const key = `org-${org.id}`;
  const manage = canManageOrganization(org, syncEnabled);
  const orgCollections = collections.filter((c) => c.organizationId === org.id);
  const renaming = nameEditorFor(editing, "rename-org", org.id, "Nome da organização");
  const newCollection = nameEditorFor(editing, "new-collection", org.id, "Nome da coleção");
  const all: TreeSelection = { type: "org", orgId: org.id };
  return (
    <li className="ts-tree-section">
      <div className="ts-tree-row ts-tree-header">
        {renaming ?? (
          <button type="button" className="ts-tree-main" aria-expanded={isOpen(key)} onClick={() => toggle(key)}>
            <Icon name={isOpen(key) ? "chevron-down" : "chevron-right"} size={14} />
            <span className="ts-tree-label" title={org.name}>
              {org.name}
            </span>
            <SectionCount count={counts.org(org.id)} />
          </button>
        )}
        {org.keyChanged && (
          <button
            type="button"
            className="ts-tree-warning"
            aria-label={`Chave da organização ${org.name} alterada`}
            title="Chave alterada — confirme com o administrador"
            onClick={() => setOpened({ kind: "key-review", review: { orgId: org.id, name: org.name } })}
          >
            <Icon name="triangle-alert" size={14} />
          </button>
        )}
        {manage && !renaming && (
          <TreeActions>
            <TreeActionButton
              label="Nova coleção"
              icon="plus"
              onClick={() => {
                setOpened({ kind: "new-collection", orgId: org.id, name: "" });
                view.expand(key);
              }}
            />
            <TreeActionButton
              label="Renomear organização"
              icon="pencil"
              onClick={() => setOpened({ kind: "rename-org", id: org.id, name: org.name })}
            />
            {org.orgType === 0 && (
              <TreeActionButton
                label="Excluir organização"
                icon="trash"
                onClick={() => setOpened({ kind: "delete", target: { kind: "org", id: org.id, name: org.name } })}
              />
            )}
          </TreeActions>
        )}
      </div>
      {isOpen(key) && (
        <ul>
          <li>
            <div className={cx("ts-tree-row", highlighted(all) && "ts-tree-row-current")}>
              <button type="button" className="ts-tree-main" aria-current={highlighted(all) || undefined} onClick={() => setTree(all)}>
                <span className="ts-tree-label">Todos</span>
                <CountBadge count={counts.org(org.id)} />
              </button>
            </div>
          </li>
          {orgCollections.map((collection) => {
            const renamingCollection = nameEditorFor(editing, "rename-collection", collection.id, "Nome da coleção");
            if (renamingCollection) return <li key={collection.id}>{renamingCollection}</li>;
            return <CollectionRow key={collection.id} org={org} collection={collection} manage={manage} view={view} />;
          })}
          {newCollection && <li>{newCollection}</li>}
          {orgCollections.length === 0 && !newCollection && (
            <li className="ts-tree-note">Nenhuma coleção{manage ? " — use + ao lado do nome da organização" : ""}</li>
          )}
        </ul>
      )}
    </li>
  );
}

function CollectionRow(props: { org: OrganizationSummary; collection: CollectionView; manage: boolean; view: TreeView }) {
  const { org, collection, manage, view } = props;
  const folders = useVaultStore((s) => s.folders);
  const { counts, highlighted, isOpen, toggle, editing } = view;
  const { newFolder, setOpened } = editing;
  const colKey = `col-${collection.id}`;
  const selection: TreeSelection = { type: "collection", orgId: org.id, collectionId: collection.id };
  const colFolders = buildFolderTree(
    folders.filter((f) => f.collectionId === collection.id),
    null,
  );
  const editorHere = newFolder?.at.kind === "collection" && newFolder.at.collectionId === collection.id;
  return (
    <li>
      <div className={cx("ts-tree-row", highlighted(selection) && "ts-tree-row-current")}>
        <button type="button" className="ts-tree-expander" aria-label={isOpen(colKey) ? "Recolher" : "Expandir"} onClick={() => toggle(colKey)}>
          <Icon name={isOpen(colKey) ? "chevron-down" : "chevron-right"} size={14} />
        </button>
        <button type="button" className="ts-tree-main" aria-current={highlighted(selection) || undefined} onClick={() => setTree(selection)}>
          <span className="ts-tree-label" title={collection.name}>
            {collection.name}
          </span>
          <CountBadge count={counts.collection(collection.id)} />
        </button>
        <TreeActions>
          {org.usable && (
            <TreeActionButton
              label="Nova pasta na coleção"
              icon="plus"
              onClick={() => editing.openNewFolder({ kind: "collection", collectionId: collection.id })}
            />
          )}
          {manage && (
            <>
              <TreeActionButton
                label="Gerenciar acesso"
                icon="shield-check"
                onClick={() => setOpened({ kind: "access", target: { orgId: org.id, collectionId: collection.id, name: collection.name } })}
              />
              <TreeActionButton
                label="Renomear coleção"
                icon="pencil"
                onClick={() => setOpened({ kind: "rename-collection", id: collection.id, name: collection.name })}
              />
              <TreeActionButton
                label="Excluir coleção"
                icon="trash"
                onClick={() => setOpened({ kind: "delete", target: { kind: "collection", id: collection.id, name: collection.name } })}
              />
            </>
          )}
        </TreeActions>
      </div>
      {isOpen(colKey) && (colFolders.length > 0 || editorHere) && (
        <ul>
          {colFolders.map((node) => (
            <FolderRow key={node.folder.id} node={node} place={{ orgId: org.id, collectionId: collection.id }} view={view} />
          ))}
          {editorHere && (
            <li style={{ paddingLeft: 14 }}>
              <NewFolderEditor editing={editing} />
            </li>
          )}
        </ul>
      )}
    </li>
  );
}
