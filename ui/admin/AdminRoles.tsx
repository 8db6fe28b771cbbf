import { useState } from "react";
import { adminApi, checkRole, errorMessage } from "../api";
import { AdminPageHeader, Badge, Button, Field, Icon, LoadingState, TextInput, notify, useAction, useLoad } from "../kit";
import { permissionActions, roleDescriptions, roleLabel } from "../stores/catalogue";
import { cx } from "../kit/cx";
import type { Member, WorkspaceRole } from "./members";
import {
  createdRoleId,
  duplicateOf,
  emptyRole,
  gridRows,
  orderedPermissionIds,
  peopleCount,
  togglePermission,
  workingCopyOf,
  type Permission,
  type WorkingRole,
} from "./roles";
import { ConfirmDialog, ErrorNotice } from "./parts";
import "./admin.css";

const roleHintText = (role: WorkspaceRole) =>
  (Object.hasOwn(roleDescriptions, role.name) ? roleDescriptions[role.name] : role.description) || "Papel próprio";

/** The page as loaded: the lists, the role being edited and the failure shown. */
interface RolesPage {
  roles: WorkspaceRole[];
  permissions: Permission[];
  members: Member[];
  copy: WorkingRole | null;
  error: string | null;
}

/**
 * Loads the lists and picks the role `select` (or the first one). A failed
 * list shows no role and keeps the permissions already shown.
 */
async function loadRolesPage(select?: string, shownPermissions: Permission[] = []): Promise<RolesPage> {
  const [loadedRoles, loadedPermissions, loadedMembers] = await Promise.allSettled([
    adminApi.roles<WorkspaceRole[]>(),
    adminApi.permissions<Permission[]>(),
    adminApi.members<Member[]>(),
  ]);
  const members = loadedMembers.status === "fulfilled" ? (loadedMembers.value ?? []) : [];
  if (loadedRoles.status === "rejected" || loadedPermissions.status === "rejected") {
    const failed = loadedRoles.status === "rejected" ? loadedRoles.reason : (loadedPermissions as PromiseRejectedResult).reason;
    return { roles: [], permissions: shownPermissions, members, copy: null, error: errorMessage(failed) };
  }
  const roles = loadedRoles.value ?? [];
  const permissions = loadedPermissions.value ?? [];
  const role = roles.find((r) => r.id === select) ?? roles[0];
  return { roles, permissions, members, copy: role ? workingCopyOf(role, permissions) : null, error: null };
}

/** The roles page: the workspace's roles and an editor over the permission grid. */
export function AdminRoles() {
  const page = useLoad(() => loadRolesPage(), "roles");
  const { roles = null, permissions = [], members = [], copy = null, error = null } = page.data ?? {};
  const setCopy = (next: WorkingRole | null) => page.update((shown) => ({ ...shown, copy: next }));
  const setError = (next: string | null) => page.update((shown) => ({ ...shown, error: next }));
  // A failed save speaks where a failed load does; a failed delete is a toast over the question.
  const { busy: saving, run: runSave } = useAction({ onError: (failure) => setError(errorMessage(failure)) });
  const { busy: deleting, run: runDelete } = useAction({ toast: "excluir o papel" });
  const [asking, setAsking] = useState(false);
  // Saves wait for the reload, so their button stays busy until the page shows what the server holds.
  const load = async (select?: string) => page.set(await loadRolesPage(select, permissions));

  const pick = (next: WorkingRole) => page.update((shown) => ({ ...shown, copy: next, error: null }));

  const save = async () => {
    if (!copy) return;
    setError(null);
    const checked = checkRole({ name: copy.name, description: copy.description, permissionIds: orderedPermissionIds(copy, permissions) });
    if (!checked.ok) return setError(checked.message);
    await runSave(async () => {
      if (copy.id) {
        await adminApi.updateRole(copy.id, checked.value);
        notify.success("Papel salvo");
        await load(copy.id);
      } else {
        const answer = await adminApi.createRole(checked.value);
        notify.success("Papel criado");
        const fresh = (await adminApi.roles<WorkspaceRole[]>()) ?? [];
        await load(createdRoleId(answer, fresh, checked.value.name));
      }
    });
  };

  const remove = async () => {
    const id = copy?.id;
    if (!id) return;
    await runDelete(async () => {
      await adminApi.deleteRole(id);
      notify.success("Papel excluído");
      setAsking(false);
      await load();
    });
  };

  if (roles === null) return <LoadingState label="Carregando papéis" />;
  const count = peopleCount(copy?.id ?? null, members);
  return (
    <div className="ts-page ts-admin-page">
      <AdminPageHeader
        title="Papéis e permissões"
        description={
          <>
            Cada papel é um conjunto de permissões no formato <code className="ts-admin-mono">recurso:ação</code>. Papéis do sistema são fixos; crie
            papéis próprios para casos específicos.
          </>
        }
        actions={
          <Button type="button" onClick={() => pick(emptyRole())}>
            <Icon name="plus" /> Novo papel
          </Button>
        }
      />
      <div className="ts-admin-roles">
        <ul className="ts-admin-role-list" aria-label="Papéis">
          {roles.map((role) => (
            <li key={role.id}>
              <button
                type="button"
                className={cx("ts-admin-choice", copy?.id === role.id && "ts-admin-choice-current")}
                aria-current={copy?.id === role.id ? "true" : undefined}
                onClick={() => pick(workingCopyOf(role, permissions))}
              >
                <span className="ts-admin-choice-title">
                  {roleLabel(role.name)}
                  {role.isSystem && <Badge>sistema</Badge>}
                  <span className="ts-admin-mono ts-admin-count">{peopleCount(role.id, members)}</span>
                </span>
                <span className="ts-admin-choice-hint">{roleHintText(role)}</span>
              </button>
            </li>
          ))}
        </ul>
        <section className="ts-admin-section ts-admin-role-editor" aria-label="Editor do papel">
          <div className="ts-admin-section-body">
            <ErrorNotice error={error} />
            {copy && (
              <RoleEditor
                copy={copy}
                count={count}
                permissions={permissions}
                saving={saving}
                onChange={setCopy}
                onDuplicate={() => pick(duplicateOf(copy))}
                onSave={() => void save()}
                onDelete={() => setAsking(true)}
              />
            )}
          </div>
        </section>
      </div>
      <ConfirmDialog
        open={asking}
        title={`Excluir o papel “${copy?.name ?? ""}”?`}
        text={
          count > 0
            ? `${count} pessoa(s) com este papel ficam sem papel no workspace — atribua outro a elas em Membros.`
            : "Ninguém usa este papel agora."
        }
        confirmLabel="Excluir"
        busy={deleting}
        onClose={() => setAsking(false)}
        onConfirm={() => void remove()}
      />
    </div>
  );
}

function RoleEditor({
  copy,
  count,
  permissions,
  saving,
  onChange,
  onDuplicate,
  onSave,
  onDelete,
}: {
  copy: WorkingRole;
  count: number;
  permissions: readonly Permission[];
  saving: boolean;
  onChange: (copy: WorkingRole) => void;
  onDuplicate: () => void;
  onSave: () => void;
  onDelete: () => void;
}) {
  return (
    <div className="ts-admin-form">
      {copy.isSystem ? (
        <div className="ts-admin-role-head">
          <h2 className="ts-admin-section-title">
            {roleLabel(copy.name)} <Icon name="lock" role="img" aria-label="Papel do sistema" />
          </h2>
          <p className="ts-admin-section-description">
            {copy.permissionIds.size} permissões · {count} pessoa(s) · papel do sistema, não editável
          </p>
          <Button type="button" variant="outline" onClick={onDuplicate}>
            Duplicar como papel próprio
          </Button>
        </div>
      ) : (
        <div className="ts-admin-role-head">
          <Field label="Nome">
            {(id, aria) => (
              <TextInput id={id} {...aria} maxLength={100} value={copy.name} onChange={(e) => onChange({ ...copy, name: e.target.value })} />
            )}
          </Field>
          <Field label="Descrição">
            {(id, aria) => (
              <TextInput
                id={id}
                {...aria}
                maxLength={255}
                value={copy.description}
                onChange={(e) => onChange({ ...copy, description: e.target.value })}
              />
            )}
          </Field>
          <div className="ts-admin-actions">
            {copy.id && (
              <Button type="button" variant="outline" onClick={onDelete}>
                <Icon name="trash" /> Excluir
              </Button>
            )}
            <Button type="button" loading={saving} onClick={onSave}>
              {copy.id ? "Salvar" : "Criar papel"}
            </Button>
          </div>
        </div>
      )}
      <PermissionGrid copy={copy} permissions={permissions} onToggle={(id) => onChange(togglePermission(copy, id))} />
    </div>
  );
}

function PermissionGrid({ copy, permissions, onToggle }: { copy: WorkingRole; permissions: readonly Permission[]; onToggle: (id: string) => void }) {
  const box = (p: Permission, label: string) => (
    <input
      type="checkbox"
      aria-label={label}
      title={p.description || `${p.resource}:${p.action}`}
      checked={copy.permissionIds.has(p.id)}
      disabled={copy.isSystem}
      onChange={() => onToggle(p.id)}
    />
  );
  return (
    <table className="ts-admin-table ts-admin-grid">
      <thead>
        <tr>
          <th scope="col">Recurso</th>
          {permissionActions.map((a) => (
            <th scope="col" key={a.action}>
              {a.label}
            </th>
          ))}
          <th scope="col">Outras</th>
        </tr>
      </thead>
      <tbody>
        {gridRows(permissions).map((row) => (
          <tr key={row.resource}>
            <th scope="row">
              <strong>{row.label}</strong>
              <div className="ts-admin-mono ts-admin-person-mail">{row.resource}</div>
            </th>
            {row.standard.map((p, i) => (
              <td key={permissionActions[i].action}>{p ? box(p, `${row.label}: ${permissionActions[i].label}`) : "—"}</td>
            ))}
            <td>
              {row.extra.map((p) => (
                <label key={p.id} className="ts-admin-check ts-admin-extra">
                  {box(p, `${row.label}: ${p.action}`)}
                  <span className="ts-admin-mono">{p.action}</span>
                </label>
              ))}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
