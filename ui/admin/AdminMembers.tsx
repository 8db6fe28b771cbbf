import { useState } from "react";
import { adminApi, saveFileDialog } from "../api";
import {
  AdminPageHeader,
  Badge,
  Button,
  DropdownMenu,
  FilterChip,
  Icon,
  LoadingState,
  TextInput,
  formatDate,
  initials,
  notify,
  useAction,
  useLoad,
  type MenuEntry,
  failureText,
  notifyFailure,
} from "../kit";
import { roleLabel } from "../stores/catalogue";
import { InviteDialog } from "./InviteDialog";
import { ChangeRoleDialog, ConfirmMemberDialog, DeactivateMemberDialog, RemoveMemberDialog } from "./MemberDialogs";
import {
  avatarColorOf,
  awaitingConfirmation,
  displayName,
  filterCounts,
  filterRows,
  isDeactivated,
  memberActions,
  memberStatus,
  membersCsv,
  orgNames,
  type Invitation,
  type Member,
  type MemberFilter,
  type Organization,
  type WorkspaceRole,
} from "./members";
import { OrgAccessPanel } from "./OrgAccessPanel";
import { ErrorNotice } from "./parts";
import "./admin.css";

const filters: { value: MemberFilter; label: string }[] = [
  { value: "all", label: "Todos" },
  { value: "active", label: "Ativos" },
  { value: "invites", label: "Convites" },
  { value: "deactivated", label: "Desativados" },
];

interface Lists {
  members: Member[] | null;
  invites: Invitation[];
  roles: WorkspaceRole[];
  orgs: Organization[];
}

const listOr = async <T,>(request: Promise<T[] | undefined>): Promise<T[]> => {
  try {
    return (await request) ?? [];
  } catch {
    return [];
  }
};

const noLists: Lists = { members: null, invites: [], roles: [], orgs: [] };

async function loadLists(): Promise<Lists> {
  const [members, invites, roles, orgs] = await Promise.all([
    adminApi.members<Member[]>(),
    listOr(adminApi.invites<Invitation[]>()),
    listOr(adminApi.roles<WorkspaceRole[]>()),
    listOr(adminApi.organizations<Organization>()),
  ]);
  return { members: Array.isArray(members) ? members : [], invites, roles, orgs };
}

/** The members page: members and invitations, and every action on them. */
export function AdminMembers({ owner }: { owner: boolean }) {
  const loaded = useLoad(loadLists, "members");
  const { reload } = loaded;
  const lists = loaded.data ?? noLists;
  // A failed load shows no member but keeps the other lists the last one read; a new load hides the failure.
  const members = loaded.error !== null ? [] : lists.members;
  const loadError = loaded.loading ? null : loaded.error;
  const [filter, setFilter] = useState<MemberFilter>("all");
  const [search, setSearch] = useState("");
  const [inviting, setInviting] = useState(false);
  const [roleFor, setRoleFor] = useState<Member | null>(null);
  const [removing, setRemoving] = useState<Member | null>(null);
  const [deactivating, setDeactivating] = useState<Member | null>(null);
  const [accessFor, setAccessFor] = useState<Member | null>(null);
  const [confirming, setConfirming] = useState<{ member: Member; fingerprint: string } | null>(null);
  // One action at a time, shown on the row (member or invitation) of that id.
  const { running: busy, run: runFor } = useAction<string>({ toast: true });

  // Each press names what it could not do: the toast's text is made here.
  const run = (id: string, call: () => Promise<unknown>, success: string, action: string): Promise<boolean> =>
    runFor(async () => {
      await call().catch((failure: unknown) => {
        throw new Error(failureText(action, failure), { cause: failure });
      });
      notify.success(success);
      reload();
    }, id);

  const startConfirmation = async (member: Member) => {
    const first = awaitingConfirmation(member)[0];
    if (!first) return;
    await runFor(async () => {
      const fingerprint = await adminApi.memberFingerprint(first.orgId, first.ouId, member.userId).catch((failure: unknown) => {
        throw new Error(failureText("confirmar o acesso", failure), { cause: failure });
      });
      setConfirming({ member, fingerprint });
    }, member.memberId);
  };

  const confirmAccess = async () => {
    if (!confirming) return;
    const { member, fingerprint } = confirming;
    const orgs = awaitingConfirmation(member);
    await runFor(async () => {
      for (const org of orgs) {
        await adminApi.confirmMember(org.orgId, org.ouId, member.userId, fingerprint).catch((failure: unknown) => {
          throw new Error(failureText("confirmar o acesso", failure), { cause: failure });
        });
      }
      notify.success(`Acesso confirmado em ${orgNames(orgs)}`);
      setConfirming(null);
      reload();
    }, member.memberId);
  };

  const exportCsv = async () => {
    const path = await saveFileDialog({ title: "Exportar membros", defaultPath: "membros.csv", filters: [{ name: "CSV", extensions: ["csv"] }] });
    if (!path) return;
    try {
      await adminApi.exportCsv(path, membersCsv(members ?? [], lists.invites));
      notify.success("Lista exportada");
    } catch (failure) {
      notifyFailure("exportar a lista", failure);
    }
  };

  const counts = filterCounts(members ?? [], lists.invites);
  const rows = filterRows(members ?? [], lists.invites, filter, search);
  const menuFor = (member: Member): MenuEntry[] =>
    memberMenu(member, owner, lists.orgs.length > 0, {
      confirm: () => void startConfirmation(member),
      orgAccess: () => setAccessFor(member),
      changeRole: () => setRoleFor(member),
      resendVerification: () =>
        void run(member.memberId, () => adminApi.resendVerification(member.memberId), "E-mail de verificação reenviado", "reenviar a verificação"),
      verifyEmail: () =>
        void run(member.memberId, () => adminApi.verifyEmail(member.memberId), "E-mail marcado como verificado", "marcar o e-mail como verificado"),
      toggleActive: () =>
        isDeactivated(member)
          ? void run(member.memberId, () => adminApi.reactivate(member.memberId), "Membro reativado", "reativar o membro")
          : setDeactivating(member),
      remove: () => setRemoving(member),
    });

  return (
    <div className="ts-page ts-admin-page">
      <AdminPageHeader
        title="Membros"
        description={`${counts.active} membro(s) ativo(s)${lists.invites.length > 0 ? ` · ${lists.invites.length} convite(s) pendente(s)` : ""}`}
        actions={
          <>
            <Button type="button" variant="outline" onClick={() => void exportCsv()}>
              <Icon name="download" /> Exportar CSV
            </Button>
            <Button type="button" onClick={() => setInviting(true)}>
              <Icon name="plus" /> Convidar
            </Button>
          </>
        }
      />
      <ErrorNotice error={loadError} />
      {members === null ? (
        <LoadingState label="Carregando membros" />
      ) : (
        <>
          <div className="ts-admin-toolbar">
            <TextInput
              type="search"
              aria-label="Buscar membros"
              placeholder="Buscar por nome ou e-mail"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            {filters.map((f) => (
              <FilterChip key={f.value} active={filter === f.value} onClick={() => setFilter(f.value)}>
                {f.label} {counts[f.value]}
              </FilterChip>
            ))}
            <Button type="button" variant="ghost" size="icon" aria-label="Atualizar" onClick={reload}>
              <Icon name="refresh-cw" />
            </Button>
          </div>
          <table className="ts-admin-table">
            <thead>
              <tr>
                <th scope="col">Membro</th>
                <th scope="col">Papel</th>
                <th scope="col">Organizações</th>
                <th scope="col">Situação</th>
                <th scope="col">
                  <span className="ts-visually-hidden">Ações</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.length === 0 ? (
                <tr>
                  <td colSpan={5} className="ts-muted">
                    Nada encontrado.
                  </td>
                </tr>
              ) : (
                rows.map((row) =>
                  row.kind === "member" ? (
                    <MemberRow key={`m-${row.member.memberId}`} member={row.member} busy={busy === row.member.memberId} menu={menuFor(row.member)} />
                  ) : (
                    <InviteRow
                      key={`i-${row.invite.id}`}
                      invite={row.invite}
                      busy={busy === row.invite.id}
                      onResend={() =>
                        void run(
                          row.invite.id,
                          () => adminApi.invite({ email: row.invite.email, roleId: row.invite.roleId }),
                          "Convite reenviado",
                          "reenviar o convite",
                        )
                      }
                      onCancel={() => void run(row.invite.id, () => adminApi.cancelInvite(row.invite.id), "Convite cancelado", "cancelar o convite")}
                    />
                  ),
                )
              )}
            </tbody>
          </table>
        </>
      )}
      <InviteDialog open={inviting} roles={lists.roles} orgs={lists.orgs} onClose={() => setInviting(false)} onDone={reload} />
      <OrgAccessPanel member={accessFor} onClose={() => setAccessFor(null)} onSaved={reload} />
      <ChangeRoleDialog
        member={roleFor}
        roles={lists.roles}
        busy={roleFor !== null && busy === roleFor.memberId}
        onClose={() => setRoleFor(null)}
        onPick={async (role) => {
          if (!roleFor) return;
          await run(
            roleFor.memberId,
            () => adminApi.changeRole(roleFor.memberId, role.id),
            `Papel alterado para ${roleLabel(role.name)}`,
            "alterar o papel",
          );
          setRoleFor(null);
        }}
      />
      <ConfirmMemberDialog
        member={confirming?.member ?? null}
        fingerprint={confirming?.fingerprint ?? ""}
        busy={confirming !== null && busy === confirming.member.memberId}
        onClose={() => setConfirming(null)}
        onConfirm={() => void confirmAccess()}
      />
      <DeactivateMemberDialog
        member={deactivating}
        busy={deactivating !== null && busy === deactivating.memberId}
        onClose={() => setDeactivating(null)}
        onConfirm={async () => {
          if (!deactivating) return;
          await run(
            deactivating.memberId,
            () => adminApi.deactivate(deactivating.memberId),
            "Membro desativado — sessões encerradas",
            "desativar o membro",
          );
          setDeactivating(null);
        }}
      />
      <RemoveMemberDialog
        member={removing}
        busy={removing !== null && busy === removing.memberId}
        onClose={() => setRemoving(null)}
        onConfirm={async (purge) => {
          if (!removing) return;
          await run(removing.memberId, () => adminApi.remove(removing.memberId, purge), "Membro removido do workspace", "remover o membro");
          setRemoving(null);
        }}
      />
    </div>
  );
}

type Handlers = Record<ReturnType<typeof memberActions>[number], () => void>;

function memberMenu(member: Member, owner: boolean, orgsListed: boolean, on: Handlers): MenuEntry[] {
  const entries: MenuEntry[] = [];
  for (const action of memberActions(member, owner, orgsListed)) {
    if (action === "remove") entries.push("separator");
    entries.push({ key: action, label: menuLabel(action, member), danger: action === "remove", onSelect: on[action] });
  }
  return entries;
}

function menuLabel(action: ReturnType<typeof memberActions>[number], member: Member): string {
  switch (action) {
    case "confirm":
      return `Confirmar acesso (${orgNames(awaitingConfirmation(member))})`;
    case "orgAccess":
      return "Acesso a organizações";
    case "changeRole":
      return "Trocar papel";
    case "resendVerification":
      return "Reenviar e-mail de verificação";
    case "verifyEmail":
      return "Marcar e-mail como verificado";
    case "toggleActive":
      return isDeactivated(member) ? "Reativar" : "Desativar (encerra as sessões)";
    case "remove":
      return "Remover do workspace";
  }
}

function RowMenu({ label, trigger, busy, entries }: { label: string; trigger: string; busy: boolean; entries: MenuEntry[] }) {
  if (entries.length === 0) return null;
  return (
    <DropdownMenu
      label={label}
      align="end"
      entries={entries}
      trigger={(t) => (
        <Button
          ref={t.ref}
          type="button"
          variant="ghost"
          size="icon"
          aria-label={trigger}
          aria-haspopup="menu"
          aria-expanded={t.open}
          aria-controls={t.open ? t.menuId : undefined}
          loading={busy}
          onClick={t.toggle}
        >
          {!busy && <Icon name="ellipsis" />}
        </Button>
      )}
    />
  );
}

function MemberRow({ member, busy, menu }: { member: Member; busy: boolean; menu: MenuEntry[] }) {
  const status = memberStatus(member);
  const roles = member.roles ?? [];
  const orgs = member.orgs ?? [];
  return (
    <tr>
      <td>
        <div className="ts-admin-person">
          <span className="ts-admin-avatar" style={{ background: member.avatarColor || avatarColorOf(member.email) }} aria-hidden="true">
            {initials(displayName(member))}
          </span>
          <div>
            <div className="ts-admin-person-name">{displayName(member)}</div>
            <div className="ts-admin-person-mail ts-selectable">{member.email}</div>
          </div>
        </div>
      </td>
      <td>
        {roles.length === 0
          ? "—"
          : roles.map((r) => (
              <Badge key={r.id} tone={r.name === "owner" ? "primary" : "muted"}>
                {roleLabel(r.name)}
              </Badge>
            ))}
      </td>
      <td>
        {orgs.length === 0
          ? "—"
          : orgs.map((o) => (
              <span key={o.orgId} className="ts-admin-org">
                {o.orgName}
                {o.status === 1 && <Icon name="triangle-alert" aria-label="aguardando confirmação" role="img" className="ts-tone-text-warning" />}
                {o.status === 0 && <Icon name="mail" aria-label="aguardando aceite" role="img" />}
              </span>
            ))}
      </td>
      <td>
        <Badge tone={status.tone}>{status.label}</Badge>
      </td>
      <td className="ts-admin-cell-actions">
        <RowMenu label={`Ações de ${member.email}`} trigger={`Ações de ${member.email}`} busy={busy} entries={menu} />
      </td>
    </tr>
  );
}

function InviteRow({ invite, busy, onResend, onCancel }: { invite: Invitation; busy: boolean; onResend: () => void; onCancel: () => void }) {
  return (
    <tr>
      <td>
        <div className="ts-admin-person">
          <span className="ts-admin-avatar ts-admin-avatar-invite" aria-hidden="true">
            ··
          </span>
          <div>
            <div className="ts-admin-person-name">{invite.email}</div>
            <div className="ts-admin-person-mail">
              Convite enviado em {formatDate(invite.createdAt)} · expira em {formatDate(invite.expiresAt)}
            </div>
          </div>
        </div>
      </td>
      <td>
        <Badge>{roleLabel(invite.roleName)}</Badge>
      </td>
      <td>—</td>
      <td>
        <Badge tone="primary">Convite</Badge>
      </td>
      <td className="ts-admin-cell-actions">
        <RowMenu
          label="Ações do convite"
          trigger={`Ações do convite de ${invite.email}`}
          busy={busy}
          entries={[
            { key: "resend", label: "Reenviar convite", onSelect: onResend },
            { key: "cancel", label: "Cancelar convite", danger: true, onSelect: onCancel },
          ]}
        />
      </td>
    </tr>
  );
}
