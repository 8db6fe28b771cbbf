// The fixed table of interface commands. A command module adds its rows
// here: {name, synchronous, takes_state, function, argument keys}, the function declared in
// the module's header (e.g. app/commands/session/session_commands.h for
// vault_lock, vault_sign_out and account_relogin). Names are checked when the
// program is built.
#include <algorithm>
#include <array>

#include "app/commands/account/account_commands.h"
#include "app/commands/account/account_pages.h"
#include "app/commands/account/password_change.h"
#include "app/commands/account/profile_commands.h"
#include "app/commands/account/two_factor_commands.h"
#include "app/commands/admin/admin_proxy.h"
#include "app/commands/admin/admin_utilities.h"
#include "app/commands/attachments/attachment_commands.h"
#include "app/commands/attachments/attachments_folder.h"
#include "app/commands/conflicts/conflict_commands.h"
#include "app/commands/dispatcher.h"
#include "app/commands/folders/folder_commands.h"
#include "app/commands/generator/generator_commands.h"
#include "app/commands/items/copy_commands.h"
#include "app/commands/items/item_commands.h"
#include "app/commands/items/lookup_cep.h"
#include "app/commands/items/site_icons.h"
#include "app/commands/items/vault_list.h"
#include "app/commands/lan/lan_commands.h"
#include "app/commands/orgs/collection_commands.h"
#include "app/commands/orgs/member_confirm.h"
#include "app/commands/orgs/org_commands.h"
#include "app/commands/sends/send_commands.h"
#include "app/commands/session/session_commands.h"
#include "app/commands/settings/settings_update.h"
#include "app/commands/setup/setup_account.h"
#include "app/commands/setup/setup_finish.h"
#include "app/commands/setup/vault_creation.h"
#include "app/commands/sso/sso_commands.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/storage/storage_commands.h"
#include "app/commands/sync/sync_commands.h"
#include "app/commands/transfer/transfer_commands.h"
#include "app/commands/unlock/recovery_commands.h"
#include "app/commands/unlock/unlock_commands.h"
#include "app/commands/updates/update_commands.h"

namespace tessary::app::commands {
namespace {

// Tells whether a command name has an allowed length and only allowed characters. It is constexpr
// so that table_is_sound can call it while the program is being compiled, which means that
// whatever is added here must also be usable in a constant expression. For example, "sync_now"
// passes with exactly 8 characters, and "account_2fa_authenticator_enable" passes with exactly 32,
// so one more letter in that name would stop the build.
constexpr bool valid_command_name(std::string_view name) {
  // Both limits are inclusive. This test is also what refuses an empty name, because all_of
  // answers true for an empty range and would let it through.
  if (name.size() < 8 || name.size() > 32) return false;
  // Plain range comparisons work in a constant expression and do not depend on the locale, unlike
  // the classification functions of the C library. Capital letters, hyphens, dots and spaces fail,
  // so "sync-now" would be refused at its hyphen although its length is right. Digits are needed
  // by the names that contain "2fa".
  return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The array takes its size from the rows, so a new command needs a new row and no count to update.
// In each row the first flag says synchronous and the second takes_state. Only generate_passphrase
// and generate_password are synchronous, and they take no state. Four more rows take no state but
// are not synchronous: recovery_kit_save, send_file_info, admin_export_csv and admin_sso_test. The
// last column is one string of keys joined by commas without spaces, such as "id?,input". The
// soundness check below reads names only, so flags and keys must be matched to the function by
// hand.
constexpr std::array kCommands = {
    CommandEntry{"lan_create_user", false, true, &lan_create_user, "name,admin?"},
    CommandEntry{"lan_drop_user", false, true, &lan_drop_user, "name,deleteData,admin?"},
    CommandEntry{"lan_provision", false, true, &lan_provision, "admin?"},
    CommandEntry{"lan_status", false, true, &lan_status, ""},
    CommandEntry{"lan_upgrade", false, true, &lan_upgrade, "adminUrl"},
    CommandEntry{"lan_users", false, true, &lan_users, ""},
    CommandEntry{"setup_lan_bootstrap", false, true, &setup_lan_bootstrap, "url,name"},
    CommandEntry{"account_relogin", false, true, &account_relogin, "password,twoFactor?"},
    CommandEntry{"app_status", false, true, &app_status, ""},
    CommandEntry{"open_web", false, true, &open_web, "page"},
    CommandEntry{"sync_now", false, true, &sync_now, ""},
    CommandEntry{"sync_status", false, true, &sync_status, ""},
    CommandEntry{"vault_lock", false, true, &vault_lock, ""},
    CommandEntry{"vault_sign_out", false, true, &vault_sign_out, ""},
    CommandEntry{"conflict_resolve", false, true, &conflict_resolve, "cipherId,choice"},
    CommandEntry{"conflicts_list", false, true, &conflicts_list, ""},
    CommandEntry{"copy_field", false, true, &copy_field, "id,field"},
    CommandEntry{"copy_text", false, true, &copy_text, "text"},
    CommandEntry{"totp_codes", false, true, &totp_codes, "ids"},
    CommandEntry{"vault_delete", false, true, &vault_delete, "id"},
    CommandEntry{"vault_duplicate", false, true, &vault_duplicate, "id"},
    CommandEntry{"vault_get", false, true, &vault_get, "id"},
    CommandEntry{"vault_restore", false, true, &vault_restore, "id"},
    CommandEntry{"vault_save", false, true, &vault_save, "id?,input"},
    CommandEntry{"vault_trash", false, true, &vault_trash, "id"},
    CommandEntry{"export_vault", false, true, &export_vault, "input"},
    CommandEntry{"import_vault", false, true, &import_vault, "input"},
    CommandEntry{"folder_create", false, true, &folder_create, "name,parentId?,collectionId?"},
    CommandEntry{"folder_delete", false, true, &folder_delete, "id"},
    CommandEntry{"folder_rename", false, true, &folder_rename, "id,name"},
    CommandEntry{"vault_list", false, true, &vault_list, ""},
    CommandEntry{"attachment_add", false, true, &attachment_add, "id,path"},
    CommandEntry{"attachment_delete", false, true, &attachment_delete, "id,attachmentId"},
    CommandEntry{"attachment_save", false, true, &attachment_save, "id,attachmentId,path"},
    CommandEntry{"attachments_list", false, true, &attachments_list, "id"},
    CommandEntry{"site_icons", false, true, &site_icons, "hosts"},
    CommandEntry{"generate_passphrase", true, false, &generate_passphrase, "options"},
    CommandEntry{"generate_password", true, false, &generate_password, "options"},
    CommandEntry{"lookup_cep", false, true, &lookup_cep, "cep"},
    CommandEntry{"attachments_folder_set", false, true, &attachments_folder_set, "path?"},
    CommandEntry{"setup_storage", false, true, &setup_storage, "input"},
    CommandEntry{"setup_test_postgres", false, true, &setup_test_postgres, "url"},
    CommandEntry{"storage_check", false, true, &storage_check, "target,copyVault"},
    CommandEntry{"storage_prepare_server", false, true, &storage_prepare_server, "url,name"},
    CommandEntry{"storage_change", false, true, &storage_change, "target,copyVault"},
    CommandEntry{"setup_check_slug", false, true, &setup_check_slug, "slug"},
    CommandEntry{"setup_finish", false, true, &setup_finish, "input"},
    CommandEntry{"setup_login", false, true, &setup_login, "input"},
    CommandEntry{"setup_logout", false, true, &setup_logout, ""},
    CommandEntry{"setup_register", false, true, &setup_register, "input"},
    CommandEntry{"setup_resend_verification", false, true, &setup_resend_verification, "input"},
    CommandEntry{"setup_verify_email", false, true, &setup_verify_email, "input"},
    CommandEntry{"setup_create_account_vault", false, true, &setup_create_account_vault, ""},
    CommandEntry{"setup_create_local_vault", false, true, &setup_create_local_vault, "input"},
    CommandEntry{"vault_unlock", false, true, &vault_unlock, "profileId,password"},
    CommandEntry{"account_device_remove", false, true, &account_device_remove, "id"},
    CommandEntry{"account_devices", false, true, &account_devices, ""},
    CommandEntry{"account_fingerprint", false, true, &account_fingerprint, ""},
    CommandEntry{"account_password_change", false, true, &account_password_change, "current,newPassword,hint?"},
    CommandEntry{"account_recovery_generate", false, true, &account_recovery_generate, "password"},
    CommandEntry{"account_recovery_remove", false, true, &account_recovery_remove, "password"},
    CommandEntry{"account_recovery_status", false, true, &account_recovery_status, ""},
    CommandEntry{"account_security", false, true, &account_security, ""},
    // The local vault's recovery code.
    CommandEntry{"recovery_kit_save", false, false, &recovery_kit_save, "input"},
    CommandEntry{"recovery_regenerate", false, true, &recovery_regenerate, "password"},
    CommandEntry{"vault_recover", false, true, &vault_recover, "input"},
    CommandEntry{"account_2fa_authenticator_enable", false, true, &account_2fa_authenticator_enable,
                 "password,key,code"},
    CommandEntry{"account_2fa_authenticator_start", false, true, &account_2fa_authenticator_start, "password"},
    CommandEntry{"account_2fa_disable", false, true, &account_2fa_disable, "password,provider"},
    CommandEntry{"account_2fa_status", false, true, &account_2fa_status, ""},
    CommandEntry{"account_profile", false, true, &account_profile, ""},
    CommandEntry{"account_profile_update", false, true, &account_profile_update, "name"},
    CommandEntry{"settings_update", false, true, &settings_update, "input"},
    CommandEntry{"updates_check", false, true, &updates_check, ""},
    CommandEntry{"updates_install", false, true, &updates_install, ""},
    CommandEntry{"app_quit", false, true, &app_quit, ""},
    CommandEntry{"page_notices", false, true, &page_notices, ""},
    // Sends, kept on the account server only.
    CommandEntry{"send_access_code", false, true, &send_access_code, "id"},
    CommandEntry{"send_delete", false, true, &send_delete, "id"},
    CommandEntry{"send_file_info", false, false, &send_file_info, "path"},
    CommandEntry{"send_open_link", false, true, &send_open_link, "url"},
    CommandEntry{"send_save", false, true, &send_save, "id?,input"},
    CommandEntry{"sends_list", false, true, &sends_list, ""},
    // Organizations and their collections.
    CommandEntry{"collection_create", false, true, &collection_create, "organizationId,name"},
    CommandEntry{"collection_delete", false, true, &collection_delete, "id"},
    CommandEntry{"collection_rename", false, true, &collection_rename, "id,name"},
    CommandEntry{"organization_accept_key", false, true, &organization_accept_key, "id"},
    CommandEntry{"organization_create", false, true, &organization_create, "name"},
    CommandEntry{"organization_delete", false, true, &organization_delete, "id"},
    CommandEntry{"organization_rename", false, true, &organization_rename, "id,name"},
    // Single sign-on: the wizard's two steps and the relogin.
    CommandEntry{"account_relogin_sso", false, true, &account_relogin_sso, ""},
    CommandEntry{"setup_sso_login", false, true, &setup_sso_login, "input"},
    CommandEntry{"setup_sso_password", false, true, &setup_sso_password, "password"},
    // Workspace administration console.
    CommandEntry{"admin_confirm_member", false, true, &admin_confirm_member,
                 "organizationId,organizationUserId,userId,fingerprint"},
    CommandEntry{"admin_export_csv", false, false, &admin_export_csv, "path,content"},
    CommandEntry{"admin_member_fingerprint", false, true, &admin_member_fingerprint,
                 "organizationId,organizationUserId,userId"},
    CommandEntry{"admin_open_url", false, true, &admin_open_url, "url"},
    CommandEntry{"admin_request", false, true, &admin_request, "method,path,body?"},
    CommandEntry{"admin_sso_test", false, false, &admin_sso_test, "authority"},
};

// Answers true when each name passes valid_command_name and no two rows share one. It compares
// names pair by pair, so the rows may stand in any order and can stay grouped by subject. For 99
// rows that makes 99 * 98 / 2 = 4851 comparisons, all of them done by the compiler through the
// static_assert below and none when the program runs.
constexpr bool table_is_sound() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    // (Each row names its function by address, which is never null.)
    if (!valid_command_name(kCommands[i].name)) return false;
    // Starting at i + 1 compares each pair once, because the pairs with a smaller index were
    // covered by earlier turns of the outer loop. Starting at 0 would compare a row with itself
    // and reject a table without duplicates. For the last row the inner loop has nothing left to
    // do.
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  // Reached only after the outer loop has gone through the whole table, since the first bad or
  // repeated name returns early.
  return true;
}
// A bad row stops the build here and never reaches a running program. A name such as "sync", with
// 4 characters, or a second "vault_get" would both fail. The message states the rule but not the
// row at fault, so look first at the names just added. The check needs the table and both
// functions to stay constexpr.
static_assert(table_is_sound(), "command names: unique, 8 to 32 of a-z, 0-9 and _");

}  // namespace

// The table has internal linkage, and this function is how code outside this source file reaches
// it. The span points straight at the array and copies no row. Since the array has static storage
// duration, the span and references to its rows stay valid for as long as the program runs, and
// the const element type keeps callers from changing them. Its length follows the array, so a new
// row is included without a change here.
std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tessary::app::commands
