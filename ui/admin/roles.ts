// The roles page's working copy and permission grid.
import { permissionActions, permissionResourceLabel, roleLabel } from "../stores/catalogue";
import type { Member, WorkspaceRole } from "./members";

export interface Permission {
  id: string;
  resource: string;
  action: string;
  description?: string | null;
}

export interface WorkingRole {
  id: string | null;
  name: string;
  description: string;
  permissionIds: ReadonlySet<string>;
  isSystem: boolean;
}

export const emptyRole = (): WorkingRole => ({ id: null, name: "", description: "", permissionIds: new Set(), isSystem: false });

/** The role as the editor holds it; entries naming no known permission are dropped. */
export function workingCopyOf(role: WorkspaceRole, permissions: readonly Permission[]): WorkingRole {
  const held = new Set((role.permissions ?? []).map((p) => `${p.resource}\u0000${p.action}`));
  return {
    id: role.id,
    name: role.name,
    description: role.description ?? "",
    permissionIds: new Set(permissions.filter((p) => held.has(`${p.resource}\u0000${p.action}`)).map((p) => p.id)),
    isSystem: role.isSystem === true,
  };
}

export function duplicateOf(copy: WorkingRole): WorkingRole {
  return { id: null, name: `${roleLabel(copy.name)} (cópia)`, description: "", permissionIds: new Set(copy.permissionIds), isSystem: false };
}

export function togglePermission(copy: WorkingRole, id: string): WorkingRole {
  if (copy.isSystem) return copy;
  const next = new Set(copy.permissionIds);
  if (!next.delete(id)) next.add(id);
  return { ...copy, permissionIds: next };
}

/** Ids in the grid's order, so what is sent does not depend on the order of the clicks. */
export function orderedPermissionIds(copy: WorkingRole, permissions: readonly Permission[]): string[] {
  return permissions.filter((p) => copy.permissionIds.has(p.id)).map((p) => p.id);
}

export interface GridRow {
  resource: string;
  label: string;
  /** One cell per standard action, in column order: the permission, or null for "—". */
  standard: (Permission | null)[];
  extra: Permission[];
}

const standardActions = new Set(permissionActions.map((a) => a.action));

export function gridRows(permissions: readonly Permission[]): GridRow[] {
  const groups = new Map<string, Permission[]>();
  for (const p of permissions) groups.set(p.resource, [...(groups.get(p.resource) ?? []), p]);
  const collator = new Intl.Collator("pt-BR");
  return [...groups.entries()]
    .map(([resource, list]) => ({
      resource,
      label: permissionResourceLabel(resource),
      standard: permissionActions.map((a) => list.find((p) => p.action === a.action) ?? null),
      extra: list.filter((p) => !standardActions.has(p.action)),
    }))
    .sort((a, b) => collator.compare(a.label, b.label));
}

export const peopleCount = (roleId: string | null, members: readonly Member[]) =>
  roleId === null ? 0 : members.filter((m) => (m.roles ?? []).some((r) => r.id === roleId)).length;

/**
 * The id of a role just created: the one the answer names. Only an answer
 * without an id falls back to the first custom role of that name, which may
 * be an older one.
 */
export function createdRoleId(answer: unknown, roles: readonly WorkspaceRole[], name: string): string | undefined {
  const record = answer as { id?: unknown; data?: { id?: unknown } } | null;
  const answered = record?.data?.id ?? record?.id;
  if (typeof answered === "string" && roles.some((r) => r.id === answered)) return answered;
  return roles.find((r) => !r.isSystem && r.name === name)?.id ?? roles[0]?.id;
}
