export { api, apiGroups } from "./api";
export type { Api } from "./api";
export { adminApi, adminRequest } from "./admin";
export type {
  AdminApi,
  AdminMethod,
  AuditQuery,
  CollectionUserAccess,
  InviteBody,
  IpRestrictionBody,
  OrgAccessEntry,
  RoleBody,
  SsoBody,
} from "./admin";
export type { CommandArguments } from "./command-list";
export { errorMessage, failureOf, hasErrorCode, isAppError } from "./errors";
export type { AppError, Failure } from "./errors";
export { buildPostgresUrl, percentEncode, sslModeOptions } from "./postgres-url";
export type { PostgresForm, SslMode } from "./postgres-url";
export { checkInvitation, checkRole, isOptionId, maxInvitations, splitInvitationEmails } from "./admin-inputs";
export type { AdminCheck } from "./admin-inputs";
export { checkSsoSettings, isAllowedSsoAuthority, SSO_AUTHORITY_EXAMPLE } from "./sso-settings";
export type { SsoCheck, SsoSettingsForm } from "./sso-settings";
export { onEvent, openFileDialog, saveFileDialog } from "../bridge";
export type * from "./types";
