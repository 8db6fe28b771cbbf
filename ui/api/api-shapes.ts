import { adminApi } from "./admin";
import { api } from "./api";
import type { ShapeRow } from "./test-support";
import type { CipherData, SendInput } from "./types";

// Tables of wrapper calls and the exact argument objects they send, one per
// group; shared by the shape tests and the check of the published key list.

const data: CipherData = { Type: 1, Name: "Banco" };
const sendInput: SendInput = {
  sendType: 0,
  name: "n",
  notes: null,
  text: "t",
  hidden: false,
  filePath: null,
  password: null,
  maxAccessCount: null,
  expirationDate: "2030-01-01T00:00:00Z",
  deletionDate: "2030-01-01T00:00:00Z",
  disabled: false,
  hideEmail: false,
  recipients: [],
  keepDelivery: true,
  delivery: null,
};
const admin = { user: "postgres", password: "s" };

export const applicationRows: ShapeRow[] = [
  ["status", () => api.status(), "app_status", {}],
  [
    "updateSettings sends only the given key",
    () => api.updateSettings({ theme: "dark", showIcons: undefined }),
    "settings_update",
    { input: { theme: "dark" } },
  ],
  ["lock", () => api.lock(), "vault_lock", {}],
  ["signOut", () => api.signOut(), "vault_sign_out", {}],
  ["openWeb", () => api.openWeb("help"), "open_web", { page: "help" }],
  ["syncNow", () => api.syncNow(), "sync_now", {}],
  ["syncStatus", () => api.syncStatus(), "sync_status", {}],
  ["updatesCheck", () => api.updatesCheck(), "updates_check", {}],
  ["updatesInstall", () => api.updatesInstall(), "updates_install", {}],
  ["quit", () => api.quit(), "app_quit", {}],
  ["pageNotices", () => api.pageNotices(), "page_notices", {}],
];

export const setupRows: ShapeRow[] = [
  [
    "login without a server field leaves serverUrl out",
    () => api.login({ email: "a@b.c", password: "p", purpose: "sync" }),
    "setup_login",
    { input: { email: "a@b.c", password: "p", purpose: "sync" } },
  ],
  [
    "login with every member",
    () =>
      api.login({
        email: "a@b.c",
        password: "p",
        tenantSlug: "acme",
        twoFactor: { provider: 0, token: "123456", remember: true },
        serverUrl: "https://s",
        purpose: "sync",
      }),
    "setup_login",
    {
      input: {
        email: "a@b.c",
        password: "p",
        tenantSlug: "acme",
        twoFactor: { provider: 0, token: "123456", remember: true },
        serverUrl: "https://s",
        purpose: "sync",
      },
    },
  ],
  [
    "login with an empty server field leaves it out",
    () => api.login({ email: "e", password: "p", serverUrl: "", purpose: "sync" }),
    "setup_login",
    { input: { email: "e", password: "p", purpose: "sync" } },
  ],
  ["logout", () => api.logout(), "setup_logout", {}],
  ["checkSlug", () => api.checkSlug("acme"), "setup_check_slug", { slug: "acme" }],
  [
    "register with an empty hint leaves it out",
    () => api.register({ email: "e", name: "n", password: "p", hint: "", company: "c", slug: "s" }),
    "setup_register",
    { input: { email: "e", name: "n", password: "p", company: "c", slug: "s" } },
  ],
  [
    "register with a hint",
    () => api.register({ email: "e", name: "n", password: "p", hint: "h", company: "c", slug: "s" }),
    "setup_register",
    { input: { email: "e", name: "n", password: "p", hint: "h", company: "c", slug: "s" } },
  ],
  [
    "verifyEmail",
    () => api.verifyEmail({ email: "e", code: "12345678", purpose: "sync", serverUrl: "https://s" }),
    "setup_verify_email",
    { input: { email: "e", code: "12345678", purpose: "sync", serverUrl: "https://s" } },
  ],
  [
    "resendVerification without server",
    () => api.resendVerification({ email: "e", purpose: "sync" }),
    "setup_resend_verification",
    { input: { email: "e", purpose: "sync" } },
  ],
  ["testPostgres", () => api.testPostgres("postgres://x"), "setup_test_postgres", { url: "postgres://x" }],
  ["lanBootstrap", () => api.lanBootstrap("postgres://x", "ana"), "setup_lan_bootstrap", { url: "postgres://x", name: "ana" }],
  ["setStorage sqlite", () => api.setStorage({ mode: "sqlite" }), "setup_storage", { input: { mode: "sqlite" } }],
  [
    "setStorage postgres",
    () => api.setStorage({ mode: "postgres", url: "postgres://x" }),
    "setup_storage",
    { input: { mode: "postgres", url: "postgres://x" } },
  ],
  [
    "createLocalVault with an empty name leaves it out",
    () => api.createLocalVault({ email: "e", name: "", password: "p" }),
    "setup_create_local_vault",
    { input: { email: "e", password: "p" } },
  ],
  ["createAccountVault", () => api.createAccountVault(), "setup_create_account_vault", {}],
  [
    "finishSetup",
    () => api.finishSetup({ autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" }),
    "setup_finish",
    { input: { autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" } },
  ],
  [
    "ssoLogin without server",
    () => api.ssoLogin({ tenant: "acme", purpose: "sync" }),
    "setup_sso_login",
    { input: { tenant: "acme", purpose: "sync" } },
  ],
  ["ssoPassword", () => api.ssoPassword("p"), "setup_sso_password", { password: "p" }],
  ["unlock", () => api.unlock("p1", "pw"), "vault_unlock", { profileId: "p1", password: "pw" }],
  [
    "vaultRecover",
    () => api.vaultRecover({ profileId: "p1", code: "c", newPassword: "n" }),
    "vault_recover",
    { input: { profileId: "p1", code: "c", newPassword: "n" } },
  ],
  ["recoveryRegenerate", () => api.recoveryRegenerate("p"), "recovery_regenerate", { password: "p" }],
  [
    "recoveryKitSave",
    () => api.recoveryKitSave({ path: "/k.txt", code: "c", email: "e" }),
    "recovery_kit_save",
    { input: { path: "/k.txt", code: "c", email: "e" } },
  ],
];

export const itemRows: ShapeRow[] = [
  ["list", () => api.list(), "vault_list", {}],
  ["get", () => api.get("i1"), "vault_get", { id: "i1" }],
  [
    "save of a new item sends id null and no placement keys it was not given",
    () => api.save(null, { data, folderId: null, relocate: false }),
    "vault_save",
    { id: null, input: { data, folderId: null, relocate: false } },
  ],
  [
    "save of a moving item",
    () => api.save("i1", { data, folderId: "f", organizationId: "o", collectionIds: ["c"], relocate: true }),
    "vault_save",
    { id: "i1", input: { data, folderId: "f", organizationId: "o", collectionIds: ["c"], relocate: true } },
  ],
  [
    "save leaves undefined placement keys out",
    () => api.save("i1", { data, folderId: null, organizationId: undefined, collectionIds: undefined, relocate: false }),
    "vault_save",
    { id: "i1", input: { data, folderId: null, relocate: false } },
  ],
  ["duplicate", () => api.duplicate("i1"), "vault_duplicate", { id: "i1" }],
  ["trash", () => api.trash("i1"), "vault_trash", { id: "i1" }],
  ["restore", () => api.restore("i1"), "vault_restore", { id: "i1" }],
  ["remove", () => api.remove("i1"), "vault_delete", { id: "i1" }],
];

export const folderRows: ShapeRow[] = [
  [
    "createFolder with a name only sends both parents as null",
    () => api.createFolder("Banco"),
    "folder_create",
    { name: "Banco", parentId: null, collectionId: null },
  ],
  [
    "createFolder under a parent in a collection",
    () => api.createFolder("x", "f1", "c1"),
    "folder_create",
    { name: "x", parentId: "f1", collectionId: "c1" },
  ],
  ["renameFolder", () => api.renameFolder("f1", "y"), "folder_rename", { id: "f1", name: "y" }],
  ["deleteFolder", () => api.deleteFolder("f1"), "folder_delete", { id: "f1" }],
  ["createOrganization", () => api.createOrganization("Acme"), "organization_create", { name: "Acme" }],
  ["renameOrganization", () => api.renameOrganization("o1", "B"), "organization_rename", { id: "o1", name: "B" }],
  ["acceptOrganizationKey", () => api.acceptOrganizationKey("o1"), "organization_accept_key", { id: "o1" }],
  ["deleteOrganization", () => api.deleteOrganization("o1"), "organization_delete", { id: "o1" }],
  ["createCollection", () => api.createCollection("o1", "C"), "collection_create", { organizationId: "o1", name: "C" }],
  ["renameCollection", () => api.renameCollection("c1", "D"), "collection_rename", { id: "c1", name: "D" }],
  ["deleteCollection", () => api.deleteCollection("c1"), "collection_delete", { id: "c1" }],
];

export const toolRows: ShapeRow[] = [
  ["totpCodes", () => api.totpCodes(["a", "b"]), "totp_codes", { ids: ["a", "b"] }],
  ["copyField", () => api.copyField("i1", "password"), "copy_field", { id: "i1", field: "password" }],
  ["copyText", () => api.copyText("t"), "copy_text", { text: "t" }],
  ["siteIcons", () => api.siteIcons(["a.com"]), "site_icons", { hosts: ["a.com"] }],
  [
    "generatePassword",
    () => api.generatePassword({ length: 20, uppercase: true, lowercase: true, digits: true, symbols: false, avoidAmbiguous: false }),
    "generate_password",
    { options: { length: 20, uppercase: true, lowercase: true, digits: true, symbols: false, avoidAmbiguous: false } },
  ],
  [
    "generatePassphrase",
    () => api.generatePassphrase({ words: 4, separator: "-", capitalize: false, includeNumber: true }),
    "generate_passphrase",
    { options: { words: 4, separator: "-", capitalize: false, includeNumber: true } },
  ],
  ["lookupCep", () => api.lookupCep("01001000"), "lookup_cep", { cep: "01001000" }],
];

export const transferRows: ShapeRow[] = [
  ["conflicts", () => api.conflicts(), "conflicts_list", {}],
  ["resolveConflict", () => api.resolveConflict("c1", "both"), "conflict_resolve", { cipherId: "c1", choice: "both" }],
  [
    "exportVault csv drops a file password",
    () => api.exportVault({ format: "csv", path: "/x.csv", masterPassword: "m", password: "leftover" }),
    "export_vault",
    { input: { format: "csv", path: "/x.csv", masterPassword: "m" } },
  ],
  [
    "exportVault json_protected sends the file password",
    () => api.exportVault({ format: "json_protected", path: "/x.json", masterPassword: "m", password: "filepass" }),
    "export_vault",
    { input: { format: "json_protected", path: "/x.json", masterPassword: "m", password: "filepass" } },
  ],
  ["importVault with only a path sends no other key", () => api.importVault({ path: "/x.json" }), "import_vault", { input: { path: "/x.json" } }],
  [
    "importVault drops empty members",
    () => api.importVault({ path: "/x.json", password: "", organizationId: null, collectionId: "" }),
    "import_vault",
    { input: { path: "/x.json" } },
  ],
  [
    "importVault into a collection with a file password",
    () => api.importVault({ path: "/x.json", password: "p", organizationId: "o", collectionId: "c" }),
    "import_vault",
    { input: { path: "/x.json", password: "p", organizationId: "o", collectionId: "c" } },
  ],
];

export const attachmentRows: ShapeRow[] = [
  ["attachments", () => api.attachments("i1"), "attachments_list", { id: "i1" }],
  ["addAttachment", () => api.addAttachment("i1", "/f"), "attachment_add", { id: "i1", path: "/f" }],
  ["saveAttachment", () => api.saveAttachment("i1", "a1", "/f"), "attachment_save", { id: "i1", attachmentId: "a1", path: "/f" }],
  ["deleteAttachment", () => api.deleteAttachment("i1", "a1"), "attachment_delete", { id: "i1", attachmentId: "a1" }],
  ["attachmentsFolderSet to a folder", () => api.attachmentsFolderSet("/d"), "attachments_folder_set", { path: "/d" }],
  ["attachmentsFolderSet back into the database sends null", () => api.attachmentsFolderSet(null), "attachments_folder_set", { path: null }],
];

export const sendRows: ShapeRow[] = [
  ["sendsList", () => api.sendsList(), "sends_list", {}],
  ["sendFileInfo", () => api.sendFileInfo("/f"), "send_file_info", { path: "/f" }],
  ["sendSave of a new Send sends id null", () => api.sendSave(null, sendInput), "send_save", { id: null, input: sendInput }],
  ["sendSave of an existing Send", () => api.sendSave("s1", sendInput), "send_save", { id: "s1", input: sendInput }],
  ["sendDelete", () => api.sendDelete("s1"), "send_delete", { id: "s1" }],
  ["sendAccessCode", () => api.sendAccessCode("s1"), "send_access_code", { id: "s1" }],
  ["sendOpenLink", () => api.sendOpenLink("https://s/send/x"), "send_open_link", { url: "https://s/send/x" }],
];

export const accountRows: ShapeRow[] = [
  ["twoFactorStatus", () => api.twoFactorStatus(), "account_2fa_status", {}],
  ["authenticatorStart", () => api.authenticatorStart("p"), "account_2fa_authenticator_start", { password: "p" }],
  [
    "authenticatorEnable",
    () => api.authenticatorEnable("p", "K", "123456"),
    "account_2fa_authenticator_enable",
    { password: "p", key: "K", code: "123456" },
  ],
  ["twoFactorDisable", () => api.twoFactorDisable("p", 0), "account_2fa_disable", { password: "p", provider: 0 }],
  ["accountProfile", () => api.accountProfile(), "account_profile", {}],
  ["accountProfileUpdate", () => api.accountProfileUpdate("Ana"), "account_profile_update", { name: "Ana" }],
  ["accountSecurity", () => api.accountSecurity(), "account_security", {}],
  ["accountFingerprint", () => api.accountFingerprint(), "account_fingerprint", {}],
  [
    "accountPasswordChange trims the hint",
    () => api.accountPasswordChange("a", "b", "  dica "),
    "account_password_change",
    { current: "a", newPassword: "b", hint: "dica" },
  ],
  [
    "accountPasswordChange sends a blank hint as null",
    () => api.accountPasswordChange("a", "b", "   "),
    "account_password_change",
    { current: "a", newPassword: "b", hint: null },
  ],
  [
    "accountPasswordChange sends a missing hint as null",
    () => api.accountPasswordChange("a", "b"),
    "account_password_change",
    { current: "a", newPassword: "b", hint: null },
  ],
  ["accountRecoveryStatus", () => api.accountRecoveryStatus(), "account_recovery_status", {}],
  ["accountRecoveryGenerate", () => api.accountRecoveryGenerate("p"), "account_recovery_generate", { password: "p" }],
  ["accountRecoveryRemove", () => api.accountRecoveryRemove("p"), "account_recovery_remove", { password: "p" }],
  ["accountDevices", () => api.accountDevices(), "account_devices", {}],
  ["accountDeviceRemove", () => api.accountDeviceRemove("d1"), "account_device_remove", { id: "d1" }],
  ["reloginSso", () => api.reloginSso(), "account_relogin_sso", {}],
  ["relogin without a second factor leaves twoFactor out", () => api.relogin("p"), "account_relogin", { password: "p" }],
  [
    "relogin with a second factor",
    () => api.relogin("p", { provider: 1, token: "9", remember: true }),
    "account_relogin",
    { password: "p", twoFactor: { provider: 1, token: "9", remember: true } },
  ],
];

export const storageRows: ShapeRow[] = [
  [
    "storageCheck of a file with a copy",
    () => api.storageCheck({ mode: "sqlite", path: "/d/outro.db" }, true),
    "storage_check",
    { target: { mode: "sqlite", path: "/d/outro.db" }, copyVault: true },
  ],
  ["storagePrepareServer", () => api.storagePrepareServer("postgres://x", "ana"), "storage_prepare_server", { url: "postgres://x", name: "ana" }],
  [
    "storageChange to the default file",
    () => api.storageChange({ mode: "sqlite", path: null }, true),
    "storage_change",
    { target: { mode: "sqlite", path: null }, copyVault: true },
  ],
  [
    "storageChange to postgres",
    () => api.storageChange({ mode: "postgres", url: "postgres://x" }, false),
    "storage_change",
    { target: { mode: "postgres", url: "postgres://x" }, copyVault: false },
  ],
  ["lanUpgrade", () => api.lanUpgrade("postgres://a"), "lan_upgrade", { adminUrl: "postgres://a" }],
  ["lanStatus", () => api.lanStatus(), "lan_status", {}],
  ["lanProvision without credentials sends admin null", () => api.lanProvision(), "lan_provision", { admin: null }],
  ["lanProvision with credentials", () => api.lanProvision(admin), "lan_provision", { admin }],
  ["lanUsers", () => api.lanUsers(), "lan_users", {}],
  ["lanCreateUser without credentials", () => api.lanCreateUser("ana"), "lan_create_user", { name: "ana", admin: null }],
  ["lanDropUser without credentials", () => api.lanDropUser("ana", true), "lan_drop_user", { name: "ana", deleteData: true, admin: null }],
  ["lanDropUser with credentials", () => api.lanDropUser("ana", false, admin), "lan_drop_user", { name: "ana", deleteData: false, admin }],
];

const request = (method: string, path: string, body: unknown = null) => ({ method, path, body });

export const adminRows: ShapeRow[] = [
  ["profile", () => adminApi.profile(), "admin_request", request("GET", "/api/accounts/profile")],
  ["updateCulture", () => adminApi.updateCulture("pt-BR"), "admin_request", request("PUT", "/api/accounts/profile", { culture: "pt-BR" })],
  ["tenant", () => adminApi.tenant(), "admin_request", request("GET", "/api/tenant")],
  ["tenantStats", () => adminApi.tenantStats(), "admin_request", request("GET", "/api/tenant/stats")],
  ["updateTenant", () => adminApi.updateTenant({ name: "Acme" }), "admin_request", request("PUT", "/api/tenant", { name: "Acme" })],
  [
    "auditLog drops empty filters",
    () => adminApi.auditLog({ limit: 50, offset: 0, category: "", from: null, q: "login" }),
    "admin_request",
    request("POST", "/api/tenant/audit-log/search", { limit: 50, offset: 0, q: "login" }),
  ],
  ["ipRestriction", () => adminApi.ipRestriction(), "admin_request", request("GET", "/api/tenant/ip-restriction")],
  [
    "saveIpRestriction drops empty labels",
    () =>
      adminApi.saveIpRestriction({
        enabled: true,
        entries: [
          { cidr: "10.0.0.0/8", label: "" },
          { cidr: "1.2.3.4/32", label: "VPN" },
        ],
      }),
    "admin_request",
    request("PUT", "/api/tenant/ip-restriction", { enabled: true, entries: [{ cidr: "10.0.0.0/8" }, { cidr: "1.2.3.4/32", label: "VPN" }] }),
  ],
  ["openWebAdmin", () => adminApi.openWebAdmin("/admin/tenant-settings"), "admin_open_url", { url: "/admin/tenant-settings" }],
  ["members", () => adminApi.members(), "admin_request", request("GET", "/api/tenant/members")],
  ["invites", () => adminApi.invites(), "admin_request", request("GET", "/api/tenant/invites")],
  [
    "invite without organizations",
    () => adminApi.invite({ email: "a@b.c", roleId: "r" }),
    "admin_request",
    request("POST", "/api/tenant/members/invite", { email: "a@b.c", roleId: "r" }),
  ],
  ["cancelInvite", () => adminApi.cancelInvite("v1"), "admin_request", request("DELETE", "/api/tenant/invites/v1")],
  ["changeRole", () => adminApi.changeRole("m1", "r1"), "admin_request", request("PUT", "/api/tenant/members/m1/role", { roleId: "r1" })],
  ["deactivate", () => adminApi.deactivate("m1"), "admin_request", request("PUT", "/api/tenant/members/m1/deactivate")],
  ["reactivate", () => adminApi.reactivate("m1"), "admin_request", request("PUT", "/api/tenant/members/m1/reactivate")],
  ["verifyEmail", () => adminApi.verifyEmail("m1"), "admin_request", request("PUT", "/api/tenant/members/m1/verify-email")],
  ["resendVerification", () => adminApi.resendVerification("m1"), "admin_request", request("POST", "/api/tenant/members/m1/resend-verification")],
  ["remove without purge has no query", () => adminApi.remove("m1"), "admin_request", request("DELETE", "/api/tenant/members/m1")],
  ["remove with purge", () => adminApi.remove("m1", true), "admin_request", request("DELETE", "/api/tenant/members/m1?purge=true")],
  ["orgAccess", () => adminApi.orgAccess("u1"), "admin_request", request("GET", "/api/tenant/org-access/u1")],
  ["saveOrgAccess", () => adminApi.saveOrgAccess("u1", []), "admin_request", request("PUT", "/api/tenant/org-access/u1", { organizations: [] })],
  ["collectionAccess", () => adminApi.collectionAccess("o1", "c1"), "admin_request", request("GET", "/api/organizations/o1/collections/c1/access")],
  [
    "saveCollectionAccess",
    () => adminApi.saveCollectionAccess("o1", "c1", []),
    "admin_request",
    request("PUT", "/api/organizations/o1/collections/c1/access", { userAccess: [] }),
  ],
  [
    "memberFingerprint",
    () => adminApi.memberFingerprint("o", "ou", "u"),
    "admin_member_fingerprint",
    { organizationId: "o", organizationUserId: "ou", userId: "u" },
  ],
  [
    "confirmMember",
    () => adminApi.confirmMember("o", "ou", "u", "f"),
    "admin_confirm_member",
    { organizationId: "o", organizationUserId: "ou", userId: "u", fingerprint: "f" },
  ],
  ["roles", () => adminApi.roles(), "admin_request", request("GET", "/api/tenant/roles")],
  ["permissions", () => adminApi.permissions(), "admin_request", request("GET", "/api/tenant/permissions")],
  [
    "createRole",
    () => adminApi.createRole({ name: "n", description: "", permissionIds: [] }),
    "admin_request",
    request("POST", "/api/tenant/roles", { name: "n", description: "", permissionIds: [] }),
  ],
  [
    "updateRole",
    () => adminApi.updateRole("r1", { name: "n", description: "d", permissionIds: ["p"] }),
    "admin_request",
    request("PUT", "/api/tenant/roles/r1", { name: "n", description: "d", permissionIds: ["p"] }),
  ],
  ["deleteRole", () => adminApi.deleteRole("r1"), "admin_request", request("DELETE", "/api/tenant/roles/r1")],
  ["policies", () => adminApi.policies(), "admin_request", request("GET", "/api/tenant/policies")],
  [
    "savePolicy without data sends no data key",
    () => adminApi.savePolicy(0, false),
    "admin_request",
    request("PUT", "/api/tenant/policies/0", { enabled: false }),
  ],
  [
    "savePolicy with data",
    () => adminApi.savePolicy(3, true, { allowedTypes: [1, 2] }),
    "admin_request",
    request("PUT", "/api/tenant/policies/3", { enabled: true, data: { allowedTypes: [1, 2] } }),
  ],
  [
    "savePolicy with null data sends null",
    () => adminApi.savePolicy(5, true, null),
    "admin_request",
    request("PUT", "/api/tenant/policies/5", { enabled: true, data: null }),
  ],
  ["sso", () => adminApi.sso(), "admin_request", request("GET", "/api/tenant/sso")],
  [
    "saveSso keeps the stored secret and drops an empty identifier",
    () => adminApi.saveSso({ enabled: true, authority: "https://id", clientId: "c", ssoIdentifier: "" }),
    "admin_request",
    request("POST", "/api/tenant/sso", { enabled: true, authority: "https://id", clientId: "c" }),
  ],
  ["deleteSso", () => adminApi.deleteSso(), "admin_request", request("DELETE", "/api/tenant/sso")],
  ["organizations", () => adminApi.organizations(), "admin_request", request("GET", "/api/organizations")],
  ["scim", () => adminApi.scim("o1"), "admin_request", request("GET", "/api/organizations/o1/scim")],
  ["scimToken", () => adminApi.scimToken("o1"), "admin_request", request("POST", "/api/organizations/o1/scim/token")],
  ["scimRevoke", () => adminApi.scimRevoke("o1"), "admin_request", request("DELETE", "/api/organizations/o1/scim")],
  ["exportCsv", () => adminApi.exportCsv("/m.csv", "a;b"), "admin_export_csv", { path: "/m.csv", content: "a;b" }],
  ["ssoTest", () => adminApi.ssoTest("https://id"), "admin_sso_test", { authority: "https://id" }],
];

export const allShapeRows: ShapeRow[] = [
  ...applicationRows,
  ...setupRows,
  ...itemRows,
  ...folderRows,
  ...toolRows,
  ...transferRows,
  ...attachmentRows,
  ...sendRows,
  ...accountRows,
  ...storageRows,
  ...adminRows,
];
