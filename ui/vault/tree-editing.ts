// What the folder tree has open, and the commands its inline name editors
// run: one editor or one dialog at a time.
import { useState } from "react";
import { api } from "../api/api";
import { notify, useAction } from "../kit";
import { vaultStore, type TreeSelection } from "../stores/vault";
import { folderNameSchema, nameSchema, validateInput } from "../validation";
import type { AccessTarget, KeyReview, NamedTarget, OrgOrCollection } from "./tree-dialogs";

export type NewFolderTarget = { kind: "root" } | { kind: "folder"; folderId: string } | { kind: "collection"; collectionId: string };
export type NameEditor =
  | { kind: "new-org"; name: string }
  | { kind: "new-collection"; orgId: string; name: string }
  | { kind: "rename-org"; id: string; name: string }
  | { kind: "rename-collection"; id: string; name: string };
/** What the tree has open, and for what: one inline name editor or one dialog at a time. */
export type Open =
  | { kind: "new-folder"; at: NewFolderTarget; name: string }
  | { kind: "rename-folder"; id: string; name: string }
  | NameEditor
  | { kind: "delete-folder"; folder: NamedTarget }
  | { kind: "delete"; target: OrgOrCollection }
  | { kind: "key-review"; review: KeyReview }
  | { kind: "access"; target: AccessTarget };

type EditorKind = "new-folder" | "rename-folder" | NameEditor["kind"];

// What a failed editor says it could not do.
const editorActions: Record<EditorKind, string> = {
  "new-folder": "criar a pasta",
  "rename-folder": "renomear a pasta",
  "new-org": "criar a organização",
  "new-collection": "criar a coleção",
  "rename-org": "renomear a organização",
  "rename-collection": "renomear a coleção",
};

const isNameEditor = (open: Open): open is NameEditor =>
  open.kind === "new-org" || open.kind === "new-collection" || open.kind === "rename-org" || open.kind === "rename-collection";

function checkName(schema: typeof folderNameSchema | typeof nameSchema, name: string): string | null {
  const result = validateInput(schema, { name });
  if (!result.ok) {
    notify.error(result.error);
    return null;
  }
  return result.data.name;
}

export const reloadVault = () => vaultStore.getState().load();
export const setTree = (tree: TreeSelection) => vaultStore.getState().setTree(tree);

export type TreeEditing = ReturnType<typeof useTreeEditing>;

/**
 * The tree's open editor or dialog and the commands of its editors; `expand`
 * opens the node a new folder or organization is shown under.
 */
export function useTreeEditing(expand: (key: string) => void) {
  const [opened, setOpened] = useState<Open | null>(null);
  const close = () => setOpened(null);
  // An editor's answer closes that editor, not what was opened while it ran.
  const closeEditor = (editor: Open) => setOpened((now) => (now?.kind === editor.kind ? null : now));
  // A failure is a toast naming the editor that ran, and leaves it open. A
  // second press while one runs is ignored by the action itself.
  const { busy, run } = useAction<EditorKind>({ toast: (kind) => (kind ? editorActions[kind] : "salvar") });
  const newFolder = opened?.kind === "new-folder" ? opened : null;
  const rename = opened?.kind === "rename-folder" ? opened : null;
  const nameEditor = opened && isNameEditor(opened) ? opened : null;

  function openNewFolder(target: NewFolderTarget) {
    setOpened({ kind: "new-folder", at: target, name: "" });
    expand(target.kind === "root" ? "personal" : target.kind === "folder" ? `folder-${target.folderId}` : `col-${target.collectionId}`);
  }

  async function submitNewFolder() {
    if (!newFolder) return;
    const name = checkName(folderNameSchema, newFolder.name);
    if (name === null) return;
    const { at } = newFolder;
    await run(async () => {
      await api.createFolder(name, at.kind === "folder" ? at.folderId : null, at.kind === "collection" ? at.collectionId : null);
      closeEditor(newFolder);
      void reloadVault();
    }, newFolder.kind);
  }

  async function submitRename() {
    if (!rename) return;
    const name = checkName(folderNameSchema, rename.name);
    if (name === null) return;
    await run(async () => {
      await api.renameFolder(rename.id, name);
      closeEditor(rename);
      void reloadVault();
    }, rename.kind);
  }

  async function submitNameEditor() {
    if (!nameEditor) return;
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
      void reloadVault();
    }, nameEditor.kind);
  }

  return {
    opened,
    setOpened,
    close,
    busy,
    newFolder,
    rename,
    nameEditor,
    openNewFolder,
    submitNewFolder,
    submitRename,
    submitNameEditor,
  };
}
