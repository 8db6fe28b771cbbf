// What the members page derives from the server's lists: avatar colours,
// row states, the filter, the row menu's offers and the CSV export.
import { formatDate } from "../kit/format";
import { roleLabel } from "../stores/catalogue";
import { csvText } from "./csv";

export interface MemberOrg {
  orgId: string;
  ouId: string;
  orgName: string;
  status: number;
}

export interface Member {
  memberId: string;
  userId: string;
  name?: string | null;
  email: string;
  avatarColor?: string | null;
  roles?: { id: string; name: string }[] | null;
  status?: string | null;
  emailVerified?: boolean;
  source?: string | null;
  joinedAt?: string | null;
  orgs?: MemberOrg[] | null;
}

export interface Invitation {
  id: string;
  email: string;
  roleId: string;
  roleName: string;
  createdAt?: string | null;
  expiresAt?: string | null;
}

export interface WorkspaceRole {
  id: string;
  name: string;
  description?: string | null;
  isSystem?: boolean;
  permissions?: { resource: string; action: string }[] | null;
}

export interface Organization {
  Id: string;
  Name: string;
  Type: number;
  Status: number;
}

export type MemberFilter = "all" | "active" | "invites" | "deactivated";

const palette = ["#1d2939", "#3641f5", "#0c7946", "#b54708", "#c4320a", "#344054", "#5d6b79", "#6941c6", "#026aa2"];

export function avatarColorOf(text: string): string {
  let h = 0;
  const lower = text.toLowerCase();
  for (let i = 0; i < lower.length; i += 1) h = (Math.imul(h, 31) + lower.charCodeAt(i)) >>> 0;
  return palette[h % palette.length];
}

export const displayName = (member: { name?: string | null; email: string }) => member.name || member.email;
export const isDeactivated = (member: Member) => member.status === "deactivated";
export const awaitingConfirmation = (member: Member) => (member.orgs ?? []).filter((o) => o.status === 1);
export const awaitingAcceptance = (member: Member) => (member.orgs ?? []).filter((o) => o.status === 0);
export const isOwnerMember = (member: Member) => (member.roles ?? []).some((r) => r.name === "owner");
export const orgNames = (orgs: readonly MemberOrg[]) => orgs.map((o) => o.orgName).join(", ");

/** The organizations where the signed-in user is owner or admin and confirmed. */
export const manageableOrganizations = (orgs: readonly Organization[]) => orgs.filter((o) => o.Type <= 1 && o.Status >= 2);

export type StatusBadge = { label: string; tone: "warning" | "muted" | "success" };

export function memberStatus(member: Member): StatusBadge {
  if (isDeactivated(member)) return { label: "Desativado", tone: "warning" };
  if (awaitingConfirmation(member).length > 0) return { label: "Aguardando confirmação", tone: "warning" };
  if (awaitingAcceptance(member).length > 0) return { label: "Aguardando aceite", tone: "muted" };
  return member.emailVerified ? { label: "Ativo", tone: "success" } : { label: "E-mail não verificado", tone: "muted" };
}

export type Row = { kind: "member"; member: Member } | { kind: "invite"; invite: Invitation };

export function filterRows(members: readonly Member[], invites: readonly Invitation[], filter: MemberFilter, search: string): Row[] {
  const text = search.trim().toLowerCase();
  const has = (value: string | null | undefined) => text === "" || (value ?? "").toLowerCase().includes(text);
  const matching = members.filter((m) => has(m.name) || has(m.email));
  const memberRows = (list: Member[]): Row[] => list.map((member) => ({ kind: "member", member }));
  const inviteRows: Row[] = invites.filter((i) => has(i.email)).map((invite) => ({ kind: "invite", invite }));
  switch (filter) {
    case "active":
      return memberRows(matching.filter((m) => !isDeactivated(m)));
    case "deactivated":
      return memberRows(matching.filter(isDeactivated));
    case "invites":
      return inviteRows;
    default:
      return [...memberRows(matching), ...inviteRows];
  }
}

export function filterCounts(members: readonly Member[], invites: readonly Invitation[]): Record<MemberFilter, number> {
  const deactivated = members.filter(isDeactivated).length;
  return { all: members.length + invites.length, active: members.length - deactivated, invites: invites.length, deactivated };
}

export type MemberAction = "confirm" | "orgAccess" | "changeRole" | "resendVerification" | "verifyEmail" | "toggleActive" | "remove";

/** The row menu's entries for one member, in menu order. */
export function memberActions(member: Member, viewerIsOwner: boolean, organizationsListed: boolean): MemberAction[] {
  const manageable = viewerIsOwner || !isOwnerMember(member);
  const actions: MemberAction[] = [];
  if (manageable && awaitingConfirmation(member).length > 0) actions.push("confirm");
  if (member.source !== "org" && organizationsListed) actions.push("orgAccess");
  if (manageable && member.source === "tenant" && !isOwnerMember(member)) {
    actions.push("changeRole");
    if (!member.emailVerified) actions.push("resendVerification", "verifyEmail");
    actions.push("toggleActive", "remove");
  }
  return actions;
}

export function membersCsv(members: readonly Member[], invites: readonly Invitation[]): string {
  const dateOrEmpty = (value: string | null | undefined) => (value ? formatDate(value) : "");
  return csvText([
    ["Nome", "E-mail", "Papel", "Situação", "Organizações", "Desde"],
    ...members.map((m) => [
      m.name ?? "",
      m.email,
      (m.roles ?? []).map((r) => roleLabel(r.name)).join(", "),
      isDeactivated(m) ? "Desativado" : "Ativo",
      orgNames(m.orgs ?? []),
      dateOrEmpty(m.joinedAt),
    ]),
    ...invites.map((i) => [i.email, i.email, roleLabel(i.roleName), "Convite pendente", "", dateOrEmpty(i.createdAt)]),
  ]);
}

/** The role an invitation starts with: "member" when it can be given, else the first one. */
export function preselectedRole(roles: readonly WorkspaceRole[]): string {
  return (roles.find((r) => r.name === "member") ?? roles[0])?.id ?? "";
}

export interface InvitationOutcome {
  sent: string[];
  failed: { email: string; message: string }[];
}

/**
 * Sends one invitation per address, one after another; a refusal does not
 * stop the rest. The caller keeps only the failed addresses for a retry, so
 * sending again never invites twice.
 */
export async function sendInvitations(
  emails: readonly string[],
  send: (email: string) => Promise<unknown>,
  messageOf: (failure: unknown) => string,
): Promise<InvitationOutcome> {
  const outcome: InvitationOutcome = { sent: [], failed: [] };
  for (const email of emails) {
    try {
      await send(email);
      outcome.sent.push(email);
    } catch (failure) {
      outcome.failed.push({ email, message: messageOf(failure) });
    }
  }
  return outcome;
}
