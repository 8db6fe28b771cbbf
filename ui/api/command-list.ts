// Which command each wrapper calls and which argument keys it sends, in a
// form a test can compare with the native command table.

export interface CommandArguments {
  /** The native command name. */
  command: string;
  /** The wrapper that calls it, as "api.member" or "adminApi.member". */
  wrapper: string;
  /** Every key the wrapper may send, in sending order. */
  keys: readonly string[];
  /** The keys among `keys` that the wrapper leaves out when the caller gives no value. */
  mayOmit: readonly string[];
  /** The keys among `keys` that the wrapper may send as an explicit null. */
  nullable: readonly string[];
}

type Row = [wrapper: string, command: string, keys?: string[], mayOmit?: string[], nullable?: string[]];

const rows: Row[] = [
  ["api.status", "app_status"],
  ["api.updateSettings", "settings_update", ["input"]],
  ["api.lock", "vault_lock"],
  ["api.signOut", "vault_sign_out"],
  ["api.openWeb", "open_web", ["page"]],
  ["api.syncNow", "sync_now"],
  ["api.syncStatus", "sync_status"],
  ["api.updatesCheck", "updates_check"],
  ["api.updatesInstall", "updates_install"],
  ["api.quit", "app_quit"],
  ["api.pageNotices", "page_notices"],

  ["api.login", "setup_login", ["input"]],
  ["api.logout", "setup_logout"],
  ["api.checkSlug", "setup_check_slug", ["slug"]],
  ["api.register", "setup_register", ["input"]],
  ["api.verifyEmail", "setup_verify_email", ["input"]],
  ["api.resendVerification", "setup_resend_verification", ["input"]],
  ["api.testPostgres", "setup_test_postgres", ["url"]],
  ["api.lanBootstrap", "setup_lan_bootstrap", ["url", "name"]],
  ["api.setStorage", "setup_storage", ["input"]],
  ["api.createLocalVault", "setup_create_local_vault", ["input"]],
  ["api.createAccountVault", "setup_create_account_vault"],
  ["api.finishSetup", "setup_finish", ["input"]],
  ["api.ssoLogin", "setup_sso_login", ["input"]],
  ["api.ssoPassword", "setup_sso_password", ["password"]],
  ["api.unlock", "vault_unlock", ["profileId", "password"]],
  ["api.vaultRecover", "vault_recover", ["input"]],
  ["api.recoveryRegenerate", "recovery_regenerate", ["password"]],
  ["api.recoveryKitSave", "recovery_kit_save", ["input"]],

  ["api.list", "vault_list"],
  ["api.get", "vault_get", ["id"]],
  ["api.save", "vault_save", ["id", "input"], [], ["id"]],
  ["api.duplicate", "vault_duplicate", ["id"]],
  ["api.trash", "vault_trash", ["id"]],
  ["api.restore", "vault_restore", ["id"]],
  ["api.remove", "vault_delete", ["id"]],

  ["api.createFolder", "folder_create", ["name", "parentId", "collectionId"], [], ["parentId", "collectionId"]],
  ["api.renameFolder", "folder_rename", ["id", "name"]],
  ["api.deleteFolder", "folder_delete", ["id"]],
  ["api.createOrganization", "organization_create", ["name"]],
  ["api.renameOrganization", "organization_rename", ["id", "name"]],
  ["api.acceptOrganizationKey", "organization_accept_key", ["id"]],
  ["api.deleteOrganization", "organization_delete", ["id"]],
  ["api.createCollection", "collection_create", ["organizationId", "name"]],
  ["api.renameCollection", "collection_rename", ["id", "name"]],
  ["api.deleteCollection", "collection_delete", ["id"]],

  ["api.totpCodes", "totp_codes", ["ids"]],
  ["api.copyField", "copy_field", ["id", "field"]],
  ["api.copyText", "copy_text", ["text"]],
  ["api.siteIcons", "site_icons", ["hosts"]],
  ["api.generatePassword", "generate_password", ["options"]],
  ["api.generatePassphrase", "generate_passphrase", ["options"]],
  ["api.lookupCep", "lookup_cep", ["cep"]],

  ["api.conflicts", "conflicts_list"],
  ["api.resolveConflict", "conflict_resolve", ["cipherId", "choice"]],
  ["api.exportVault", "export_vault", ["input"]],
  ["api.importVault", "import_vault", ["input"]],

  ["api.attachments", "attachments_list", ["id"]],
  ["api.addAttachment", "attachment_add", ["id", "path"]],
  ["api.saveAttachment", "attachment_save", ["id", "attachmentId", "path"]],
  ["api.deleteAttachment", "attachment_delete", ["id", "attachmentId"]],
  ["api.attachmentsFolderSet", "attachments_folder_set", ["path"], [], ["path"]],

  ["api.sendsList", "sends_list"],
  ["api.sendFileInfo", "send_file_info", ["path"]],
  ["api.sendSave", "send_save", ["id", "input"], [], ["id"]],
  ["api.sendDelete", "send_delete", ["id"]],
  ["api.sendAccessCode", "send_access_code", ["id"]],
  ["api.sendOpenLink", "send_open_link", ["url"]],

  ["api.twoFactorStatus", "account_2fa_status"],
  ["api.authenticatorStart", "account_2fa_authenticator_start", ["password"]],
  ["api.authenticatorEnable", "account_2fa_authenticator_enable", ["password", "key", "code"]],
  ["api.twoFactorDisable", "account_2fa_disable", ["password", "provider"]],
  ["api.accountProfile", "account_profile"],
  ["api.accountProfileUpdate", "account_profile_update", ["name"]],
  ["api.accountSecurity", "account_security"],
  ["api.accountFingerprint", "account_fingerprint"],
  ["api.accountPasswordChange", "account_password_change", ["current", "newPassword", "hint"], [], ["hint"]],
  ["api.accountRecoveryStatus", "account_recovery_status"],
  ["api.accountRecoveryGenerate", "account_recovery_generate", ["password"]],
  ["api.accountRecoveryRemove", "account_recovery_remove", ["password"]],
  ["api.accountDevices", "account_devices"],
  ["api.accountDeviceRemove", "account_device_remove", ["id"]],
  ["api.reloginSso", "account_relogin_sso"],
  ["api.relogin", "account_relogin", ["password", "twoFactor"], ["twoFactor"]],

  ["api.storageCheck", "storage_check", ["target", "copyVault"]],
  ["api.storagePrepareServer", "storage_prepare_server", ["url", "name"]],
  ["api.storageChange", "storage_change", ["target", "copyVault"]],
  ["api.lanUpgrade", "lan_upgrade", ["adminUrl"]],
  ["api.lanStatus", "lan_status"],
  ["api.lanProvision", "lan_provision", ["admin"], [], ["admin"]],
  ["api.lanUsers", "lan_users"],
  ["api.lanCreateUser", "lan_create_user", ["name", "admin"], [], ["admin"]],
  ["api.lanDropUser", "lan_drop_user", ["name", "deleteData", "admin"], [], ["admin"]],

  ["adminApi.<requests>", "admin_request", ["method", "path", "body"], [], ["body"]],
  ["adminApi.memberFingerprint", "admin_member_fingerprint", ["organizationId", "organizationUserId", "userId"]],
  ["adminApi.confirmMember", "admin_confirm_member", ["organizationId", "organizationUserId", "userId", "fingerprint"]],
  ["adminApi.exportCsv", "admin_export_csv", ["path", "content"]],
  ["adminApi.openWebAdmin", "admin_open_url", ["url"]],
  ["adminApi.ssoTest", "admin_sso_test", ["authority"]],
];

export const commandArguments: readonly CommandArguments[] = Object.freeze(
  rows.map(([wrapper, command, keys = [], mayOmit = [], nullable = []]) =>
    Object.freeze({
      command,
      wrapper,
      keys: Object.freeze(keys),
      mayOmit: Object.freeze(mayOmit),
      nullable: Object.freeze(nullable),
    }),
  ),
);
