import { useMemo, useState, type ReactNode } from "react";
import { api } from "../api/api";
import type { OrganizationSummary } from "../api/types";
import { Button, Icon, TextInput, cx, notify, useAction, useRovingFocus } from "../kit";
import { unlockedSyncEnabled, useStatusStore } from "../stores/status";
import { useVaultStore, vaultStore, type TreeSelection } from "../stores/vault";
import { folderNameSchema, nameSchema, validateInput } from "../validation";
import { ColumnResizeHandle, useResizableColumn } from "./ResizableColumn";
import { explorerColumn } from "./column-width";
import { authenticatorItems } from "../shared/item-filters";
import { buildFolderTree, countBase, nodeCounts, sameSelection, type FolderNode } from "./filters";
import { CountBadge, InlineNameEditor, SectionCount, TreeActionButton, TreeActions } from "./tree-controls";
import {
  CollectionAccess,
  DeleteFolderDialog,
  DeleteOrgOrCollectionDialog,
  OrganizationKeyDialog,
  type AccessTarget,
  type KeyReview,
  type NamedTarget,
  type OrgOrCollection,
} from "./tree-dialogs";
import { canManageOrganization, treeSearchResults } from "./tree-search";
import "./vault.css";

type NewFolderTarget = { kind: "root" } | { kind: "folder"; folderId: string } | { kind: "collection"; collectionId: string };
type NameEditor =
  | { kind: "new-org"; name: string }
  | { kind: "new-collection"; orgId: string; name: string }
  | { kind: "rename-org"; id: string; name: string }
  | { kind: "rename-collection"; id: string; name: string };
/** What the tree has open, and for what: one inline name editor or one dialog at a time. */
// What a failed editor says it could not do.
const editorActions: Record<string, string> = {
  "new-folder": "criar a pasta",
  "rename-folder": "renomear a pasta",
  "new-org": "criar a organização",
  "new-collection": "criar a coleção",
  "rename-org": "renomear a organização",
  "rename-collection": "renomear a coleção",
};

type Open =
  | { kind: "new-folder"; at: NewFolderTarget; name: string }
  | { kind: "rename-folder"; id: string; name: string }
  | NameEditor
  | { kind: "delete-folder"; folder: NamedTarget }
  | { kind: "delete"; target: OrgOrCollection }
  | { kind: "key-review"; review: KeyReview }
  | { kind: "access"; target: AccessTarget };
/** Where a folder row sits: personal, or inside one collection of one organization. */
type FolderPlace = { orgId: string; collectionId: string } | null;

const isNameEditor = (open: Open): open is NameEditor =>
  open.kind === "new-org" || open.kind === "new-collection" || open.kind === "rename-org" || open.kind === "rename-collection";

const defaultExpanded = (key: string) => key === "personal" || key.startsWith("org-");

function checkName(schema: typeof folderNameSchema | typeof nameSchema, name: string): string | null {
  const result = validateInput(schema, { name });
  if (!result.ok) {
    notify.error(result.error);
    return null;
  }
  return result.data.name;
}

const reload = () => vaultStore.getState().load();
const setTree = (tree: TreeSelection) => vaultStore.getState().setTree(tree);

/** The left column: personal folders, organizations with their collections and folders, and the name filter. */
export function FolderTree({ scope = "vault" }: { scope?: "vault" | "authenticator" }) {
  const items = useVaultStore((s) => s.items);
  const folders = useVaultStore((s) => s.folders);
  const organizations = useVaultStore((s) => s.organizations);
  const collections = useVaultStore((s) => s.collections);
  const tree = useVaultStore((s) => s.tree);
  const mode = useVaultStore((s) => s.mode);
  const typeFilter = useVaultStore((s) => s.typeFilter);
  const syncEnabled = useStatusStore((s) => unlockedSyncEnabled(s.status));
  const column = useResizableColumn(explorerColumn);
  const { setGroup: setTreeGroup, onKeyDown: treeKeys, onFocus: treeFocus } = useRovingFocus<HTMLDivElement>();

  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [filter, setFilter] = useState("");
  const [opened, setOpened] = useState<Open | null>(null);
  const close = () => setOpened(null);
  // An editor's answer closes that editor, not what was opened while it ran.
  const closeEditor = (editor: Open) => setOpened((now) => (now?.kind === editor.kind ? null : now));
  // A failure is a toast and leaves the editor open.
  const { busy, run } = useAction({ toast: () => (opened ? editorActions[opened.kind] : "salvar") });
  const newFolder = opened?.kind === "new-folder" ? opened : null;
  const rename = opened?.kind === "rename-folder" ? opened : null;
  const nameEditor = opened && isNameEditor(opened) ? opened : null;

  const counts = useMemo(
    () => nodeCounts(scope === "vault" ? countBase(items, mode, typeFilter) : authenticatorItems(items), folders),
    [scope, items, mode, typeFilter, folders],
  );
  const personalTree = useMemo(
    () =>
      buildFolderTree(
        folders.filter((f) => !f.collectionId),
        null,
      ),
    [folders],
  );

  const isOpen = (key: string) => expanded[key] ?? defaultExpanded(key);
  const toggle = (key: string) => setExpanded((e) => ({ ...e, [key]: !(e[key] ?? defaultExpanded(key)) }));
  const expand = (key: string) => setExpanded((e) => ({ ...e, [key]: true }));
  const highlighted = (selection: TreeSelection) => mode !== "trash" && mode !== "unsorted" && sameSelection(tree, selection);

  function openNewFolder(target: NewFolderTarget) {
    setOpened({ kind: "new-folder", at: target, name: "" });
    expand(target.kind === "root" ? "personal" : target.kind === "folder" ? `folder-${target.folderId}` : `col-${target.collectionId}`);
  }

  async function submitNewFolder() {
    if (!newFolder || busy) return;
    const name = checkName(folderNameSchema, newFolder.name);
    if (name === null) return;
    const { at } = newFolder;
    await run(async () => {
      await api.createFolder(name, at.kind === "folder" ? at.folderId : null, at.kind === "collection" ? at.collectionId : null);
      closeEditor(newFolder);
      void reload();
    });
  }

  async function submitRename() {
    if (!rename) return;
    const name = checkName(folderNameSchema, rename.name);
    if (name === null) return;
    await run(async () => {
      await api.renameFolder(rename.id, name);
      closeEditor(rename);
      void reload();
    });
  }

  async function submitNameEditor() {
    if (!nameEditor || busy) return;
    const name = checkName(nameSchema, nameEditor.name);
    if (name === null) return;
    await run(async () => {
      switch (nameEditor.kind) {
        case "new-org": {
          const created = await api.createOrganization(name);
          expand(`org-${created.id}`);
          setTree({ type: "org", orgId: created.id });
          notify.success("Organização criada — você é o Owner");
          break;
        }
        case "new-collection": {
          const created = await api.createCollection(nameEditor.orgId, name);
          setTree({ type: "collection", orgId: nameEditor.orgId, collectionId: created.id });
          notify.success("Coleção criada");
          break;
        }
        case "rename-org":
          await api.renameOrganization(nameEditor.id, name);
          break;
        case "rename-collection":
          await api.renameCollection(nameEditor.id, name);
          break;
      }
      closeEditor(nameEditor);
      void reload();
    });
  }

  const newFolderEditor = (
    <InlineNameEditor
      value={newFolder?.name ?? ""}
      placeholder="Nome da pasta"
      busy={busy}
      onChange={(name) => newFolder && setOpened({ ...newFolder, name })}
      onSubmit={() => void submitNewFolder()}
      onCancel={close}
    />
  );

  function renderFolder(node: FolderNode, place: FolderPlace, depth: number): ReactNode {
    const { folder } = node;
    const key = `folder-${folder.id}`;
    if (rename?.id === folder.id) {
      return (
        <li key={folder.id} style={{ paddingLeft: depth * 14 }}>
          <InlineNameEditor
            value={rename.name}
            placeholder="Nome da pasta"
            busy={busy}
            onChange={(name) => setOpened({ kind: "rename-folder", id: folder.id, name })}
            onSubmit={() => void submitRename()}
            onCancel={close}
          />
        </li>
      );
    }
    const editorHere = newFolder?.at.kind === "folder" && newFolder.at.folderId === folder.id;
    const open = isOpen(key);
    const expandable = node.children.length > 0 || editorHere;
    const selection: TreeSelection = place
      ? { type: "collection-folder", orgId: place.orgId, collectionId: place.collectionId, folderId: folder.id }
      : { type: "folder", folderId: folder.id };
    const count = place ? counts.collectionFolder(folder.id, place.collectionId) : counts.folder(folder.id);
    return (
      <li key={folder.id}>
        <div className={cx("ts-tree-row", highlighted(selection) && "ts-tree-row-current")} style={{ paddingLeft: depth * 14 }}>
          <button type="button" className="ts-tree-expander" aria-label={open ? "Recolher" : "Expandir"} onClick={() => toggle(key)}>
            {expandable && <Icon name={open ? "chevron-down" : "chevron-right"} size={14} />}
          </button>
          <button
            type="button"
            className="ts-tree-main"
            aria-current={highlighted(selection) || undefined}
            onClick={() => setTree(selection)}
            onDoubleClick={() => toggle(key)}
          >
            <Icon name="folder" size={15} fill={open && node.children.length > 0 ? "currentColor" : "none"} />
            <span className="ts-tree-label">{folder.name}</span>
            <CountBadge count={count} />
          </button>
          <TreeActions>
            <TreeActionButton label="Nova subpasta" icon="plus" onClick={() => openNewFolder({ kind: "folder", folderId: folder.id })} />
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
            {node.children.map((child) => renderFolder(child, place, depth + 1))}
            {editorHere && <li style={{ paddingLeft: (depth + 1) * 14 }}>{newFolderEditor}</li>}
          </ul>
        )}
      </li>
    );
  }

  function nameEditorFor(kind: NameEditor["kind"], id: string, placeholder: string): ReactNode | null {
    if (!nameEditor || nameEditor.kind !== kind) return null;
    const editorId = nameEditor.kind === "new-org" ? "" : nameEditor.kind === "new-collection" ? nameEditor.orgId : nameEditor.id;
    if (editorId !== id) return null;
    return (
      <InlineNameEditor
        value={nameEditor.name}
        placeholder={placeholder}
        busy={busy}
        onChange={(name) => setOpened({ ...nameEditor, name })}
        onSubmit={() => void submitNameEditor()}
        onCancel={close}
      />
    );
  }

  function renderOrganization(org: OrganizationSummary): ReactNode {
    const key = `org-${org.id}`;
    const manage = canManageOrganization(org, syncEnabled);
    const orgCollections = collections.filter((c) => c.organizationId === org.id);
    const renaming = nameEditorFor("rename-org", org.id, "Nome da organização");
    const newCollection = nameEditorFor("new-collection", org.id, "Nome da coleção");
    const all: TreeSelection = { type: "org", orgId: org.id };
    return (
      <li key={org.id} className="ts-tree-section">
        <div className="ts-tree-row ts-tree-header">
          {renaming ?? (
            <button type="button" className="ts-tree-main" aria-expanded={isOpen(key)} onClick={() => toggle(key)}>
              <Icon name={isOpen(key) ? "chevron-down" : "chevron-right"} size={14} />
              <span className="ts-tree-label">{org.name}</span>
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
                  expand(key);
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
              const renamingCollection = nameEditorFor("rename-collection", collection.id, "Nome da coleção");
              if (renamingCollection) return <li key={collection.id}>{renamingCollection}</li>;
              const colKey = `col-${collection.id}`;
              const selection: TreeSelection = { type: "collection", orgId: org.id, collectionId: collection.id };
              const colFolders = buildFolderTree(
                folders.filter((f) => f.collectionId === collection.id),
                null,
              );
              const editorHere = newFolder?.at.kind === "collection" && newFolder.at.collectionId === collection.id;
              return (
                <li key={collection.id}>
                  <div className={cx("ts-tree-row", highlighted(selection) && "ts-tree-row-current")}>
                    <button
                      type="button"
                      className="ts-tree-expander"
                      aria-label={isOpen(colKey) ? "Recolher" : "Expandir"}
                      onClick={() => toggle(colKey)}
                    >
                      <Icon name={isOpen(colKey) ? "chevron-down" : "chevron-right"} size={14} />
                    </button>
                    <button
                      type="button"
                      className="ts-tree-main"
                      aria-current={highlighted(selection) || undefined}
                      onClick={() => setTree(selection)}
                    >
                      <span className="ts-tree-label">{collection.name}</span>
                      <CountBadge count={counts.collection(collection.id)} />
                    </button>
                    <TreeActions>
                      {org.usable && (
                        <TreeActionButton
                          label="Nova pasta na coleção"
                          icon="plus"
                          onClick={() => openNewFolder({ kind: "collection", collectionId: collection.id })}
                        />
                      )}
                      {manage && (
                        <>
                          <TreeActionButton
                            label="Gerenciar acesso"
                            icon="shield-check"
                            onClick={() =>
                              setOpened({ kind: "access", target: { orgId: org.id, collectionId: collection.id, name: collection.name } })
                            }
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
                      {colFolders.map((node) => renderFolder(node, { orgId: org.id, collectionId: collection.id }, 1))}
                      {editorHere && <li style={{ paddingLeft: 14 }}>{newFolderEditor}</li>}
                    </ul>
                  )}
                </li>
              );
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

  const term = filter.trim().toLowerCase();
  const noFolder: TreeSelection = { type: "no-folder" };
  const personal: TreeSelection = { type: "personal" };

  return (
    <section className="ts-folder-tree" aria-label="Pastas e coleções" style={{ width: column.width }}>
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
                  <TreeActionButton label="Nova pasta pessoal" icon="plus" onClick={() => openNewFolder({ kind: "root" })} />
                </TreeActions>
              </div>
              {isOpen("personal") && (
                <ul>
                  <li>
                    <div className={cx("ts-tree-row", highlighted(noFolder) && "ts-tree-row-current")}>
                      {/* The expander's room, so the folders line up with this row as its siblings. */}
                      <span className="ts-tree-expander" aria-hidden="true" />
                      <button
                        type="button"
                        className="ts-tree-main"
                        aria-current={highlighted(noFolder) || undefined}
                        onClick={() => setTree(noFolder)}
                      >
                        <Icon name="folder" size={15} />
                        <span className="ts-tree-label">Sem pasta</span>
                        <CountBadge count={counts.noFolder} />
                      </button>
                    </div>
                  </li>
                  {personalTree.map((node) => renderFolder(node, null, 0))}
                  {newFolder?.at.kind === "root" && <li>{newFolderEditor}</li>}
                </ul>
              )}
            </li>
            {organizations.map(renderOrganization)}
            {syncEnabled && (
              <li className="ts-tree-section">
                {nameEditorFor("new-org", "", "Nome da organização") ?? (
                  <Button variant="ghost" size="sm" onClick={() => setOpened({ kind: "new-org", name: "" })}>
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

function TreeResults({ term, counts, tree }: { term: string; counts: ReturnType<typeof nodeCounts>; tree: TreeSelection }) {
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
              <span className="ts-tree-label">{result.label}</span>
              <CountBadge count={result.count} />
            </button>
          </div>
        </li>
      ))}
    </ul>
  );
}
