import { call, withoutEmpty, withoutUndefined } from "./call";

export type AdminMethod = "GET" | "POST" | "PUT" | "DELETE";

/** One administration request to the account server; `body` goes as null when none is given. */
export function adminRequest<T = unknown>(method: AdminMethod, path: string, body?: unknown): Promise<T> {
  return call<T>("admin_request", { method, path, body: body === undefined ? null : body });
}

type Envelope = { data?: unknown; Data?: unknown };

/** The rejection of a wrapper that reads a field of an answer the server left empty. */
export const emptyAnswerError = { code: "EMPTY_ANSWER", message: "O servidor não devolveu os dados pedidos" } as const;

// The workspace endpoints wrap their payload in `data`, the organization
// and policy lists in `Data`. An empty answer (null) rejects: read as an
// empty payload it would pass for an empty workspace.
async function envelope(answer: Promise<unknown>): Promise<Envelope> {
  const value = await answer;
  if (value === null || value === undefined) throw { ...emptyAnswerError };
  return value as Envelope;
}

async function data<T>(answer: Promise<unknown>): Promise<T | undefined> {
  return (await envelope(answer)).data as T | undefined;
}

async function dataList<T>(answer: Promise<unknown>, member: "data" | "Data"): Promise<T[]> {
  return ((await envelope(answer))[member] ?? []) as T[];
}

export interface AuditQuery {
  limit: number;
  offset: number;
  category?: string | null;
  from?: string | null;
  to?: string | null;
  q?: string | null;
}

export interface IpRestrictionBody {
  enabled: boolean;
  entries: { cidr: string; label?: string | null }[];
}

export interface InviteBody {
  email: string;
  roleId: string;
  organizationAccess?: { orgId: string; type: 2; accessAll: false }[];
}

export interface RoleBody {
  name: string;
  description: string;
  permissionIds: string[];
}

export interface SsoBody {
  enabled: boolean;
  authority: string;
  clientId: string;
  /** Left out to keep the stored secret. */
  clientSecret?: string;
  ssoIdentifier?: string;
}

export interface OrgAccessEntry {
  orgId: string;
  isMember: boolean;
  accessAll: boolean;
  collectionIds: string[];
}

export interface CollectionUserAccess {
  orgUserId: string;
  hasAccess: boolean;
  readOnly: boolean;
  hidePasswords: boolean;
}

const tenantMembers = "/api/tenant/members";

export const adminApi = {
  profile: <T = { Roles?: string[] }>() => adminRequest<T>("GET", "/api/accounts/profile"),
  updateCulture: (culture: string) => adminRequest("PUT", "/api/accounts/profile", { culture }),
  tenant: <T = unknown>() => data<T>(adminRequest("GET", "/api/tenant")),
  tenantStats: <T = unknown>() => data<T>(adminRequest("GET", "/api/tenant/stats")),
  updateTenant: <T = unknown>(body: unknown) => data<T>(adminRequest("PUT", "/api/tenant", body)),
  auditLog: <T = unknown>(query: AuditQuery) =>
    adminRequest<T>("POST", "/api/tenant/audit-log/search", withoutEmpty(query, ["category", "from", "to", "q"])),
  ipRestriction: <T = unknown>() => data<T>(adminRequest("GET", "/api/tenant/ip-restriction")),
  saveIpRestriction: <T = unknown>(body: IpRestrictionBody) =>
    data<T>(
      adminRequest("PUT", "/api/tenant/ip-restriction", {
        ...body,
        entries: body.entries.map((entry) => withoutEmpty(entry, ["label"])),
      }),
    ),
  openWebAdmin: (url: string) => call<null>("admin_open_url", { url }),
  members: <T = unknown>() => data<T>(adminRequest("GET", tenantMembers)),
  invites: <T = unknown>() => data<T>(adminRequest("GET", "/api/tenant/invites")),
  invite: (body: InviteBody) => adminRequest("POST", `${tenantMembers}/invite`, withoutUndefined(body)),
  cancelInvite: (inviteId: string) => adminRequest("DELETE", `/api/tenant/invites/${inviteId}`),
  changeRole: (memberId: string, roleId: string) => adminRequest("PUT", `${tenantMembers}/${memberId}/role`, { roleId }),
  deactivate: (memberId: string) => adminRequest("PUT", `${tenantMembers}/${memberId}/deactivate`),
  reactivate: (memberId: string) => adminRequest("PUT", `${tenantMembers}/${memberId}/reactivate`),
  verifyEmail: (memberId: string) => adminRequest("PUT", `${tenantMembers}/${memberId}/verify-email`),
  resendVerification: (memberId: string) => adminRequest("POST", `${tenantMembers}/${memberId}/resend-verification`),
  /** The query is the only one the native side accepts, and only here. */
  remove: (memberId: string, purge = false) => adminRequest("DELETE", `${tenantMembers}/${memberId}${purge ? "?purge=true" : ""}`),
  orgAccess: <T = unknown>(userId: string) => dataList<T>(adminRequest("GET", `/api/tenant/org-access/${userId}`), "data"),
  saveOrgAccess: (userId: string, organizations: OrgAccessEntry[]) => adminRequest("PUT", `/api/tenant/org-access/${userId}`, { organizations }),
  collectionAccess: <T = unknown>(organizationId: string, collectionId: string) =>
    dataList<T>(adminRequest("GET", `/api/organizations/${organizationId}/collections/${collectionId}/access`), "Data"),
  saveCollectionAccess: (organizationId: string, collectionId: string, userAccess: CollectionUserAccess[]) =>
    adminRequest("PUT", `/api/organizations/${organizationId}/collections/${collectionId}/access`, { userAccess }),
  memberFingerprint: (organizationId: string, organizationUserId: string, userId: string) =>
    call<string>("admin_member_fingerprint", { organizationId, organizationUserId, userId }),
  confirmMember: (organizationId: string, organizationUserId: string, userId: string, fingerprint: string) =>
    call<null>("admin_confirm_member", { organizationId, organizationUserId, userId, fingerprint }),
  roles: <T = unknown>() => data<T>(adminRequest("GET", "/api/tenant/roles")),
  permissions: <T = unknown>() => data<T>(adminRequest("GET", "/api/tenant/permissions")),
  createRole: (body: RoleBody) => adminRequest("POST", "/api/tenant/roles", body),
  updateRole: (roleId: string, body: RoleBody) => adminRequest("PUT", `/api/tenant/roles/${roleId}`, body),
  deleteRole: (roleId: string) => adminRequest("DELETE", `/api/tenant/roles/${roleId}`),
  policies: <T = unknown>() => dataList<T>(adminRequest("GET", "/api/tenant/policies"), "Data"),
  /** Without `data` only {enabled} is sent; a null `data` is sent as null. */
  savePolicy: (type: number, enabled: boolean, data?: unknown) =>
    adminRequest("PUT", `/api/tenant/policies/${type}`, data === undefined ? { enabled } : { enabled, data }),
  sso: <T = unknown>() => adminRequest<T>("GET", "/api/tenant/sso"),
  saveSso: (body: SsoBody) => adminRequest("POST", "/api/tenant/sso", withoutEmpty(body, ["ssoIdentifier"])),
  deleteSso: () => adminRequest("DELETE", "/api/tenant/sso"),
  organizations: <T = unknown>() => dataList<T>(adminRequest("GET", "/api/organizations"), "Data"),
  scim: <T = unknown>(organizationId: string) => adminRequest<T>("GET", `/api/organizations/${organizationId}/scim`),
  scimToken: <T = unknown>(organizationId: string) => adminRequest<T>("POST", `/api/organizations/${organizationId}/scim/token`),
  scimRevoke: (organizationId: string) => adminRequest("DELETE", `/api/organizations/${organizationId}/scim`),
  exportCsv: (path: string, content: string) => call<null>("admin_export_csv", { path, content }),
  ssoTest: (authority: string) => call<string>("admin_sso_test", { authority }),
};

export type AdminApi = typeof adminApi;
