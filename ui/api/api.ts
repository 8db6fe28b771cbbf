import { call, withoutEmpty, withoutUndefined } from "./call";
import type {
  AdminCredentials,
  AppStatus,
  AttachmentView,
  AuthenticatorSetup,
  CepAddress,
  CollectionView,
  ConflictChoice,
  ConflictView,
  DeviceView,
  ExportInput,
  ExportSummary,
  FinishInput,
  FolderView,
  ImportInput,
  ItemDetail,
  ItemInput,
  KeptNotice,
  LanBootstrapResult,
  LanStatus,
  LanUser,
  LanUserCreated,
  LocalVaultInput,
  LoginInput,
  LoginResult,
  OrganizationSummary,
  PassphraseOptions,
  PasswordChangeResult,
  PasswordOptions,
  PreparedServerUser,
  ProfileView,
  RecoverInput,
  RecoveryKeyStatus,
  RecoveryKitInput,
  RecoveryResult,
  RegisterInput,
  SecurityOverview,
  SendFileInfo,
  SendInput,
  SendsListing,
  SendView,
  SettingsInput,
  SlugCheck,
  SsoInput,
  StorageCheckResult,
  StorageInput,
  StorageTarget,
  SyncStatus,
  TotpCode,
  TwoFactor,
  TwoFactorProvider,
  UpdateStatus,
  VaultListing,
  VerifyEmailInput,
} from "./types";

// One wrapper per command. Each sends exactly the keys its command reads;
// a key the caller leaves undefined stays out, and the few keys that the
// native side must see as an explicit null are filled in here.

const application = {
  status: () => call<AppStatus>("app_status"),
  updateSettings: (input: SettingsInput) => call<AppStatus>("settings_update", { input: withoutUndefined(input) }),
  lock: () => call<null>("vault_lock"),
  signOut: () => call<AppStatus>("vault_sign_out"),
  openWeb: (page: string) => call<null>("open_web", { page }),
  syncNow: () => call<SyncStatus>("sync_now"),
  syncStatus: () => call<SyncStatus>("sync_status"),
  updatesCheck: () => call<UpdateStatus>("updates_check"),
  updatesInstall: () => call<null>("updates_install"),
  quit: () => call<null>("app_quit"),
  pageNotices: () => call<KeptNotice[]>("page_notices"),
};

const setup = {
  login: (input: LoginInput) => call<LoginResult>("setup_login", { input: withoutEmpty(input, ["serverUrl"]) }),
  logout: () => call<null>("setup_logout"),
  checkSlug: (slug: string) => call<SlugCheck>("setup_check_slug", { slug }),
  register: (input: RegisterInput) => call<null>("setup_register", { input: withoutEmpty(input, ["hint"]) }),
  verifyEmail: (input: VerifyEmailInput) => call<null>("setup_verify_email", { input: withoutEmpty(input, ["serverUrl"]) }),
  resendVerification: (input: VerifyEmailInput) => call<null>("setup_resend_verification", { input: withoutEmpty(input, ["serverUrl"]) }),
  testPostgres: (url: string) => call<LanStatus>("setup_test_postgres", { url }),
  lanBootstrap: (url: string, name: string) => call<LanBootstrapResult>("setup_lan_bootstrap", { url, name }),
  setStorage: (input: StorageInput) => call<AppStatus>("setup_storage", { input }),
  createLocalVault: (input: LocalVaultInput) => call<RecoveryResult>("setup_create_local_vault", { input: withoutEmpty(input, ["name"]) }),
  createAccountVault: () => call<AppStatus>("setup_create_account_vault"),
  finishSetup: (input: FinishInput) => call<AppStatus>("setup_finish", { input }),
  ssoLogin: (input: SsoInput) => call<LoginResult>("setup_sso_login", { input: withoutEmpty(input, ["serverUrl"]) }),
  ssoPassword: (password: string) => call<LoginResult>("setup_sso_password", { password }),
  unlock: (profileId: string, password: string) => call<AppStatus>("vault_unlock", { profileId, password }),
  vaultRecover: (input: RecoverInput) => call<RecoveryResult>("vault_recover", { input }),
  recoveryRegenerate: (password: string) => call<string>("recovery_regenerate", { password }),
  recoveryKitSave: (input: RecoveryKitInput) => call<null>("recovery_kit_save", { input }),
};

const items = {
  list: () => call<VaultListing>("vault_list"),
  get: (id: string) => call<ItemDetail>("vault_get", { id }),
  /** `id` null saves a new item. */
  save: (id: string | null, input: ItemInput) => call<ItemDetail>("vault_save", { id: id ?? null, input: withoutUndefined(input) }),
  duplicate: (id: string) => call<ItemDetail>("vault_duplicate", { id }),
  trash: (id: string) => call<unknown>("vault_trash", { id }),
  restore: (id: string) => call<unknown>("vault_restore", { id }),
  remove: (id: string) => call<unknown>("vault_delete", { id }),
};

const folders = {
  /** Without a parent or collection the folder is a top-level personal one. */
  createFolder: (name: string, parentId?: string | null, collectionId?: string | null) =>
    call<FolderView>("folder_create", { name, parentId: parentId ?? null, collectionId: collectionId ?? null }),
  renameFolder: (id: string, name: string) => call<unknown>("folder_rename", { id, name }),
  deleteFolder: (id: string) => call<unknown>("folder_delete", { id }),
  createOrganization: (name: string) => call<OrganizationSummary>("organization_create", { name }),
  renameOrganization: (id: string, name: string) => call<unknown>("organization_rename", { id, name }),
  acceptOrganizationKey: (id: string) => call<unknown>("organization_accept_key", { id }),
  deleteOrganization: (id: string) => call<unknown>("organization_delete", { id }),
  createCollection: (organizationId: string, name: string) => call<CollectionView>("collection_create", { organizationId, name }),
  renameCollection: (id: string, name: string) => call<unknown>("collection_rename", { id, name }),
  deleteCollection: (id: string) => call<unknown>("collection_delete", { id }),
};

const tools = {
  totpCodes: (ids: string[]) => call<Record<string, TotpCode>>("totp_codes", { ids }),
  copyField: (id: string, field: string) => call<null>("copy_field", { id, field }),
  copyText: (text: string) => call<null>("copy_text", { text }),
  siteIcons: (hosts: string[]) => call<Record<string, string | null>>("site_icons", { hosts }),
  generatePassword: (options: PasswordOptions) => call<string>("generate_password", { options }),
  generatePassphrase: (options: PassphraseOptions) => call<string>("generate_passphrase", { options }),
  lookupCep: (cep: string) => call<CepAddress | null>("lookup_cep", { cep }),
};

function exportInput(input: ExportInput): ExportInput {
  const { password, ...rest } = input;
  return input.format === "json_protected" ? withoutUndefined({ ...rest, password }) : withoutUndefined(rest);
}

const transfer = {
  conflicts: () => call<ConflictView[]>("conflicts_list"),
  resolveConflict: (cipherId: string, choice: ConflictChoice) => call<null>("conflict_resolve", { cipherId, choice }),
  exportVault: (input: ExportInput) => call<ExportSummary>("export_vault", { input: exportInput(input) }),
  importVault: (input: ImportInput) => call<number>("import_vault", { input: withoutEmpty(input, ["password", "organizationId", "collectionId"]) }),
};

const attachments = {
  attachments: (id: string) => call<AttachmentView[]>("attachments_list", { id }),
  addAttachment: (id: string, path: string) => call<AttachmentView[]>("attachment_add", { id, path }),
  saveAttachment: (id: string, attachmentId: string, path: string) => call<null>("attachment_save", { id, attachmentId, path }),
  deleteAttachment: (id: string, attachmentId: string) => call<AttachmentView[]>("attachment_delete", { id, attachmentId }),
  /** A folder, or null to keep the contents inside the database again. */
  attachmentsFolderSet: (path: string | null) => call<AppStatus>("attachments_folder_set", { path: path ?? null }),
};

const sends = {
  sendsList: () => call<SendsListing>("sends_list"),
  sendFileInfo: (path: string) => call<SendFileInfo>("send_file_info", { path }),
  /** `id` null creates a new Send. */
  sendSave: (id: string | null, input: SendInput) => call<SendView>("send_save", { id: id ?? null, input }),
  sendDelete: (id: string) => call<null>("send_delete", { id }),
  sendAccessCode: (id: string) => call<string>("send_access_code", { id }),
  sendOpenLink: (url: string) => call<null>("send_open_link", { url }),
};

const account = {
  twoFactorStatus: () => call<TwoFactorProvider[]>("account_2fa_status"),
  authenticatorStart: (password: string) => call<AuthenticatorSetup>("account_2fa_authenticator_start", { password }),
  authenticatorEnable: (password: string, key: string, code: string) => call<unknown>("account_2fa_authenticator_enable", { password, key, code }),
  twoFactorDisable: (password: string, provider: number) => call<unknown>("account_2fa_disable", { password, provider }),
  accountProfile: () => call<ProfileView>("account_profile"),
  accountProfileUpdate: (name: string) => call<ProfileView>("account_profile_update", { name }),
  accountSecurity: () => call<SecurityOverview>("account_security"),
  accountFingerprint: () => call<string>("account_fingerprint"),
  /** The hint goes trimmed, and as null when that leaves nothing. */
  accountPasswordChange: (current: string, newPassword: string, hint?: string | null) =>
    call<PasswordChangeResult>("account_password_change", {
      current,
      newPassword,
      hint: hint?.trim() ? hint.trim() : null,
    }),
  accountRecoveryStatus: () => call<RecoveryKeyStatus>("account_recovery_status"),
  accountRecoveryGenerate: (password: string) => call<string>("account_recovery_generate", { password }),
  accountRecoveryRemove: (password: string) => call<unknown>("account_recovery_remove", { password }),
  accountDevices: () => call<DeviceView[]>("account_devices"),
  accountDeviceRemove: (id: string) => call<unknown>("account_device_remove", { id }),
  reloginSso: () => call<SyncStatus>("account_relogin_sso"),
  relogin: (password: string, twoFactor?: TwoFactor) => call<SyncStatus>("account_relogin", { password, twoFactor }),
};

const storage = {
  /** Answers once the move would pass its checks; refuses as storage_change would, with nothing changed. */
  storageCheck: (target: StorageTarget, copyVault: boolean) => call<StorageCheckResult>("storage_check", { target, copyVault }),
  storagePrepareServer: (url: string, name: string) => call<PreparedServerUser>("storage_prepare_server", { url, name }),
  storageChange: (target: StorageTarget, copyVault: boolean) => call<AppStatus>("storage_change", { target, copyVault }),
  lanUpgrade: (adminUrl: string) => call<AppStatus>("lan_upgrade", { adminUrl }),
  lanStatus: () => call<LanStatus | null>("lan_status"),
  lanProvision: (admin?: AdminCredentials | null) => call<LanStatus>("lan_provision", { admin: admin ?? null }),
  lanUsers: () => call<LanUser[]>("lan_users"),
  lanCreateUser: (name: string, admin?: AdminCredentials | null) => call<LanUserCreated>("lan_create_user", { name, admin: admin ?? null }),
  lanDropUser: (name: string, deleteData: boolean, admin?: AdminCredentials | null) =>
    call<unknown>("lan_drop_user", { name, deleteData, admin: admin ?? null }),
};

/** The groups of wrappers, named for what they reach; `api` is all of them in one object. */
export const apiGroups = {
  application,
  setup,
  items,
  folders,
  tools,
  transfer,
  attachments,
  sends,
  account,
  storage,
} as const;

export const api = {
  ...application,
  ...setup,
  ...items,
  ...folders,
  ...tools,
  ...transfer,
  ...attachments,
  ...sends,
  ...account,
  ...storage,
};

export type Api = typeof api;
