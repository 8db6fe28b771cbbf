import { useMemo } from "react";
import { useVaultStore } from "../stores/vault";
import { Field } from "../kit/Field";
import { buildFolderTree, type FolderNode } from "../kit/folder-tree";
import { SelectInput } from "../kit/inputs";

/** The collection choice that stands for the collections the item lies in now. */
export const KEEP_COLLECTIONS = "__keep__";

export interface Placement {
  folderId: string | null;
  organizationId: string | null;
  collectionId: string | null;
}

export interface FolderOption {
  id: string;
  label: string;
}

const INDENT = "\u00a0\u00a0\u00a0";

/** The tree flattened depth first, each name indented by its depth. */
export function folderOptions(nodes: readonly FolderNode[], depth = 0): FolderOption[] {
  return nodes.flatMap((node) => [
    { id: node.folder.id, label: INDENT.repeat(depth) + node.folder.name },
    ...folderOptions(node.children, depth + 1),
  ]);
}

export interface PlacementPickerProps {
  value: Placement;
  onChange(placement: Placement): void;
  /** The organization cannot change (an organization's item, or one with attachments). */
  orgLocked?: boolean;
  /** Shown under the organization while it is locked. */
  orgHint?: string;
  /** How many collections the item lies in now; more than one offers keeping them. */
  keepCollections?: number;
}

/** Organization, collection and folder, linked: a change higher up resets what lies below it. */
export function PlacementPicker({ value, onChange, orgLocked = false, orgHint, keepCollections = 0 }: PlacementPickerProps) {
  const folders = useVaultStore((s) => s.folders);
  const organizations = useVaultStore((s) => s.organizations);
  const collections = useVaultStore((s) => s.collections);

  const orgId = value.organizationId;
  const realCollection = value.collectionId && value.collectionId !== KEEP_COLLECTIONS ? value.collectionId : null;

  const choices = useMemo(() => {
    const pool = orgId
      ? realCollection
        ? folders.filter((folder) => folder.collectionId === realCollection)
        : []
      : folders.filter((folder) => !folder.collectionId);
    return folderOptions(buildFolderTree(pool, null));
  }, [folders, orgId, realCollection]);

  const offeredOrgs = organizations.filter((org) => org.usable || org.id === orgId);
  const orgCollections = orgId ? collections.filter((c) => c.organizationId === orgId) : [];
  // A chosen organization or collection the listing no longer holds still shows as what it is,
  // not as the first option, which would claim a placement the item does not have.
  const unknownOrg = !!orgId && !organizations.some((o) => o.id === orgId);
  const unknownCollection = !!realCollection && !orgCollections.some((c) => c.id === realCollection);
  const showOrg = organizations.length > 0 || !!orgId;
  const showFolder = !orgId || (!!realCollection && choices.length > 0);

  function chooseOrg(choice: string) {
    const next = choice || null;
    const current = value.collectionId;
    const keeps = !!next && collections.some((c) => c.id === current && c.organizationId === next);
    onChange({ organizationId: next, collectionId: keeps ? current : null, folderId: null });
  }

  return (
    <div className="ts-editor-placement">
      {showOrg && (
        <Field label="Organização" hint={orgLocked ? orgHint : undefined}>
          {(id, aria) => (
            <SelectInput id={id} {...aria} value={orgId ?? ""} disabled={orgLocked} onChange={(event) => chooseOrg(event.target.value)}>
              <option value="">Pessoal (sem organização)</option>
              {offeredOrgs.map((org) => (
                <option key={org.id} value={org.id}>
                  {org.name}
                </option>
              ))}
              {unknownOrg && <option value={orgId}>Organização</option>}
            </SelectInput>
          )}
        </Field>
      )}
      {orgId && (
        <Field label="Coleção">
          {(id, aria) => (
            <SelectInput
              id={id}
              {...aria}
              value={value.collectionId ?? ""}
              onChange={(event) => onChange({ organizationId: orgId, collectionId: event.target.value || null, folderId: null })}
            >
              {keepCollections > 1 && <option value={KEEP_COLLECTIONS}>{`Manter as ${keepCollections} coleções atuais`}</option>}
              <option value="">Sem coleção</option>
              {orgCollections.map((collection) => (
                <option key={collection.id} value={collection.id}>
                  {collection.name}
                </option>
              ))}
              {unknownCollection && <option value={realCollection}>Coleção</option>}
            </SelectInput>
          )}
        </Field>
      )}
      {showFolder && (
        <Field label={orgId ? "Pasta na coleção" : "Pasta"}>
          {(id, aria) => (
            <SelectInput
              id={id}
              {...aria}
              value={value.folderId ?? ""}
              onChange={(event) => onChange({ ...value, folderId: event.target.value || null })}
            >
              <option value="">Sem pasta</option>
              {choices.map((option) => (
                <option key={option.id} value={option.id}>
                  {option.label}
                </option>
              ))}
            </SelectInput>
          )}
        </Field>
      )}
    </div>
  );
}
