// The records the native commands answer and take, as the page reads and
// sends them. Only the members the interface uses are typed; the native side
// may send more.

export type SyncState = "idle" | "syncing" | "ok" | "offline" | "needs_login" | "error" | "blocked" | "busy";

export interface SyncStatus {
  state: SyncState | (string & {});
  lastSyncAt: string | null;
  message: string | null;
  pending: number;
  conflicts: number;
  report: unknown;
}

export interface StorageInfo {
  mode: "sqlite" | "postgres";
  location: string;
  pendingMigrations: number[];
  attachments: boolean;
  attachmentsFolder: string | null;
}

export interface ProfileSummary {
  id: string;
  email: string;
  name: string | null;
  syncEnabled: boolean;
  serverUrl: string | null;
  tenantSlug: string | null;
  lastSyncAt: string | null;
  hasRecovery: boolean;
}

export type ThemeSetting = "system" | "light" | "dark";

export interface AppSettings {
  autoLockMinutes: number;
  lockOnSessionLock: boolean;
  clipboardClearSeconds: number;
  syncIntervalMinutes: number;
  theme: ThemeSetting | (string & {});
  startWithWindows: boolean;
  updateChannel: string;
  updatesEnabled: boolean;
  globalShortcut: string;
  closeToTray: boolean;
  showIcons: boolean;
  shortcutPresets: string[];
}

export interface PendingLogin {
  email: string;
  tenantSlug: string | null;
  serverUrl: string | null;
}

export interface AppStatus {
  version: string;
  setupComplete: boolean;
  storage: StorageInfo | null;
  profiles: ProfileSummary[];
  unlockedProfileId: string | null;
  lastProfileId: string | null;
  accountServerUrl: string;
  settings: AppSettings;
  pendingLogin: PendingLogin | null;
  sync: SyncStatus;
}

export interface UpdateStatus {
  enabled: boolean;
  current: string;
  available: boolean;
  version: string | null;
  notes: string | null;
  mandatory: boolean;
  /** The found release's package address, to install by hand when the updater cannot. */
  downloadUrl?: string | null;
}

/**
 * What the program kept for a page that a lock loaded afresh: an outcome
 * the page that asked for it never received.
 */
export type KeptNotice = { kind: "update-failed"; error: { code: string; message: string }; update: UpdateStatus } | { kind: "storage-changed" };

export type ItemSyncState = "local" | "synced" | "pending_create" | "pending_update" | "pending_delete" | "conflict";

export interface ItemSummary {
  id: string;
  cipherType: number;
  name: string;
  subtitle: string | null;
  favorite: boolean;
  reprompt: number | boolean;
  folderId: string | null;
  organizationId: string | null;
  collectionIds: string[];
  deleted: boolean;
  hasTotp: boolean;
  host: string | null;
  syncState: ItemSyncState;
  revisionDate: string;
  canEdit: boolean;
}

export interface FolderView {
  id: string;
  name: string;
  parentId: string | null;
  collectionId: string | null;
  syncState: ItemSyncState;
}

export interface OrganizationSummary {
  id: string;
  name: string;
  orgType: number;
  usable: boolean;
  keyChanged: boolean;
}

export interface CollectionView {
  id: string;
  organizationId: string;
  name: string;
}

export interface VaultListing {
  items: ItemSummary[];
  folders: FolderView[];
  organizations: OrganizationSummary[];
  collections: CollectionView[];
  pending: number;
  conflicts: number;
}

/** The decrypted item payload with the native model's PascalCase keys. */
export type CipherData = Record<string, unknown> & { Type: number; Name: string };

export interface ItemDetail {
  id: string;
  folderId: string | null;
  organizationId: string | null;
  collectionIds: string[];
  revisionDate: string;
  createdAt: string;
  deletedDate: string | null;
  syncState: ItemSyncState;
  attachmentsCount: number;
  canEdit: boolean;
  data: CipherData;
}

export interface ItemInput {
  data: CipherData;
  folderId: string | null;
  /** Left out unless an existing item moves. */
  organizationId?: string | null;
  /** Left out unless an existing item moves. */
  collectionIds?: string[];
  relocate: boolean;
}

export interface TotpCode {
  code: string;
  remaining: number;
  period: number;
}

export interface PasswordOptions {
  length: number;
  uppercase: boolean;
  lowercase: boolean;
  digits: boolean;
  symbols: boolean;
  avoidAmbiguous: boolean;
}

export interface PassphraseOptions {
  words: number;
  separator: string;
  capitalize: boolean;
  includeNumber: boolean;
}

export interface ConflictView {
  cipherId: string;
  local: CipherData;
  server: CipherData;
  detectedAt: string;
}

export type ConflictChoice = "local" | "server" | "both";

export type ExportFormat = "csv" | "json" | "json_protected";

export interface ExportInput {
  format: ExportFormat;
  path: string;
  masterPassword: string;
  /** The file password; sent only with "json_protected". */
  password?: string;
}

/** What `export_vault` answers: the items written, and those the format has no place for. */
export interface ExportSummary {
  written: number;
  skipped: number;
}

export interface ImportInput {
  path: string;
  organizationId?: string | null;
  collectionId?: string | null;
  password?: string | null;
}

export interface AttachmentView {
  id: string;
  fileName: string;
  size: number;
  sizeName: string;
  state: "local" | "pending_upload" | "synced" | "cached" | "pending_delete" | "rejected";
  error: string | null;
  offline: boolean;
  readable: boolean;
}

export interface CepAddress {
  street: string;
  neighborhood: string;
  city: string;
  state: string;
}

export interface TwoFactor {
  provider: number;
  token: string;
  remember: boolean;
}

export type AccountPurpose = "sync" | (string & {});

export interface LoginInput {
  email: string;
  password: string;
  tenantSlug?: string | null;
  twoFactor?: TwoFactor | null;
  serverUrl?: string | null;
  purpose: AccountPurpose;
}

export interface LoginResult {
  email: string;
  tenantSlug: string | null;
}

export interface SlugCheck {
  available: boolean;
  reason: string | null;
}

export interface RegisterInput {
  email: string;
  name: string;
  password: string;
  hint?: string | null;
  company: string;
  slug: string;
}

export interface VerifyEmailInput {
  email: string;
  code?: string;
  purpose: AccountPurpose;
  serverUrl?: string | null;
}

export interface LanStatus {
  currentUser: string;
  canManageUsers: boolean;
  provisioned: boolean;
  bypassesRls: boolean;
}

export interface LanBootstrapResult {
  status: AppStatus;
  user: string;
  password: string;
}

/** A prepared server's new user, with its one-time password (storage_prepare_server). */
export interface PreparedServerUser {
  user: string;
  password: string;
}

/**
 * What a move meets at its destination (storage_check): the open vault's copy
 * there, "same" when it opens with the open vault's master password, "older"
 * when it holds other key material; null while the vault is locked.
 */
export interface StorageCheckResult {
  vaultThere: "none" | "same" | "older" | null;
}

export type StorageInput = { mode: "sqlite" } | { mode: "postgres"; url: string };

export interface LocalVaultInput {
  email: string;
  name?: string | null;
  password: string;
}

export interface RecoveryResult {
  status: AppStatus;
  recoveryCode: string;
}

export interface FinishInput {
  autoLockMinutes: number;
  startWithWindows: boolean;
  globalShortcut: string;
}

export interface SsoInput {
  tenant: string;
  serverUrl?: string | null;
  purpose: AccountPurpose;
}

export interface RecoverInput {
  profileId: string;
  code: string;
  newPassword: string;
}

export interface RecoveryKitInput {
  path: string;
  code: string;
  email: string;
}

/** Each member optional: only the settings being changed are sent. */
export interface SettingsInput {
  autoLockMinutes?: number;
  lockOnSessionLock?: boolean;
  clipboardClearSeconds?: number;
  syncIntervalMinutes?: number;
  theme?: string;
  updateChannel?: string;
  globalShortcut?: string;
  closeToTray?: boolean;
  showIcons?: boolean;
  startWithWindows?: boolean;
}

export type StorageTarget = { mode: "sqlite"; path: string | null } | { mode: "postgres"; url: string };

export interface AdminCredentials {
  user: string;
  password: string;
}

export interface LanUser {
  name: string;
  canLogin: boolean;
}

export interface LanUserCreated {
  name: string;
  password: string;
}

export interface ProfileView {
  name: string;
  email: string;
  emailVerified: boolean;
  roles: string[];
  isSuperAdmin: boolean;
}

export interface DeviceView {
  id: string;
  name: string;
  deviceType: number;
  createdAt: string;
  updatedAt: string;
  current: boolean;
}

export interface RecoveryKeyStatus {
  enabled: boolean;
  createdAt: string | null;
}

export interface SecurityOverview {
  twoFactor: boolean | null;
  passkeys: string[] | null;
  recovery: RecoveryKeyStatus | null;
}

export interface PasswordChangeResult {
  signedIn: boolean;
  message: string | null;
}

export interface TwoFactorProvider {
  provider: number;
  enabled: boolean;
}

export interface AuthenticatorSetup {
  enabled: boolean;
  key: string;
  qr: string;
}

export interface DeliveryView {
  mode: "immediate" | "scheduled" | "recurring";
  scheduledAt: string | null;
  recurringEvery: "daily" | "weekly" | "monthly" | null;
  enabled: boolean;
  lastSentAt: string | null;
}

export interface SendView {
  id: string;
  url: string;
  sendType: 0 | 1;
  name: string;
  notes: string | null;
  maxAccessCount: number | null;
  accessCount: number;
  hasPassword: boolean;
  /** Present only when the server has just generated a code for this Send. */
  accessCode?: string;
  disabled: boolean;
  hideEmail: boolean;
  revisionDate: string;
  expirationDate: string | null;
  deletionDate: string;
  text: { text: string; hidden: boolean } | null;
  file: { fileName: string; size: number; sizeName: string | null; contentType: string | null } | null;
  recipients: string[];
  delivery: DeliveryView | null;
}

export interface SendsListing {
  sends: SendView[];
  sendDisabled: boolean;
  fileDisabled: boolean;
}

export interface DeliveryInput {
  mode: "immediate" | "scheduled" | "recurring";
  scheduledAt: string | null;
  recurringEvery: "daily" | "weekly" | "monthly" | null;
}

export interface SendInput {
  sendType: 0 | 1;
  name: string;
  notes: string | null;
  text: string | null;
  hidden: boolean;
  filePath: string | null;
  password: string | null;
  maxAccessCount: number | null;
  expirationDate: string | null;
  deletionDate: string;
  disabled: boolean;
  hideEmail: boolean;
  recipients: string[];
  keepDelivery: boolean;
  delivery: DeliveryInput | null;
}

export interface SendFileInfo {
  name: string;
  size: number;
}
