// The fixed table of interface commands. A command module adds its rows
// here: {name, synchronous, takes_state, function}, the function declared in
// the module's header (e.g. app/commands/app_commands.h for app_status,
// vault_lock, vault_sign_out, open_web, sync_status, sync_now and
// account_relogin). Names are checked when the program is built.
#include <algorithm>
#include <array>

#include "app/commands/account_commands.h"
#include "app/commands/admin_proxy.h"
#include "app/commands/admin_utilities.h"
#include "app/commands/app_commands.h"
#include "app/commands/attachment_commands.h"
#include "app/commands/attachments_folder.h"
#include "app/commands/conflict_commands.h"
#include "app/commands/copy_commands.h"
#include "app/commands/dispatcher.h"
#include "app/commands/folder_commands.h"
#include "app/commands/generator_commands.h"
#include "app/commands/item_commands.h"
#include "app/commands/lan_commands.h"
#include "app/commands/lookup_cep.h"
#include "app/commands/member_confirm.h"
#include "app/commands/password_change.h"
#include "app/commands/profile_commands.h"
#include "app/commands/recovery_commands.h"
#include "app/commands/settings_update.h"
#include "app/commands/setup_account.h"
#include "app/commands/setup_finish.h"
#include "app/commands/site_icons.h"
#include "app/commands/storage_commands.h"
#include "app/commands/transfer_commands.h"
#include "app/commands/two_factor_commands.h"
#include "app/commands/unlock_commands.h"
#include "app/commands/update_commands.h"
#include "app/commands/vault_creation.h"
#include "app/commands/vault_list.h"

namespace tessary::app::commands {
namespace {

constexpr bool valid_command_name(std::string_view name) {
  if (name.size() < 8 || name.size() > 32) return false;
  return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

constexpr std::array kCommands = {
    CommandEntry{"lan_create_user", false, true, &lan_create_user},
    CommandEntry{"lan_drop_user", false, true, &lan_drop_user},
    CommandEntry{"lan_provision", false, true, &lan_provision},
    CommandEntry{"lan_status", false, true, &lan_status},
    CommandEntry{"lan_upgrade", false, true, &lan_upgrade},
    CommandEntry{"lan_users", false, true, &lan_users},
    CommandEntry{"setup_lan_bootstrap", false, true, &setup_lan_bootstrap},
    CommandEntry{"account_relogin", false, true, &account_relogin},
    CommandEntry{"app_status", false, true, &app_status},
    CommandEntry{"open_web", false, true, &open_web},
    CommandEntry{"sync_now", false, true, &sync_now},
    CommandEntry{"sync_status", false, true, &sync_status},
    CommandEntry{"vault_lock", false, true, &vault_lock},
    CommandEntry{"vault_sign_out", false, true, &vault_sign_out},
    CommandEntry{"conflict_resolve", false, true, &conflict_resolve},
    CommandEntry{"conflicts_list", false, true, &conflicts_list},
    CommandEntry{"copy_field", false, true, &copy_field},
    CommandEntry{"copy_text", false, true, &copy_text},
    CommandEntry{"totp_codes", false, true, &totp_codes},
    CommandEntry{"vault_delete", false, true, &vault_delete},
    CommandEntry{"vault_duplicate", false, true, &vault_duplicate},
    CommandEntry{"vault_get", false, true, &vault_get},
    CommandEntry{"vault_restore", false, true, &vault_restore},
    CommandEntry{"vault_save", false, true, &vault_save},
    CommandEntry{"vault_trash", false, true, &vault_trash},
    CommandEntry{"export_vault", false, true, &export_vault},
    CommandEntry{"import_vault", false, true, &import_vault},
    CommandEntry{"folder_create", false, true, &folder_create},
    CommandEntry{"folder_delete", false, true, &folder_delete},
    CommandEntry{"folder_rename", false, true, &folder_rename},
    CommandEntry{"vault_list", false, true, &vault_list},
    CommandEntry{"attachment_add", false, true, &attachment_add},
    CommandEntry{"attachment_delete", false, true, &attachment_delete},
    CommandEntry{"attachment_save", false, true, &attachment_save},
    CommandEntry{"attachments_list", false, true, &attachments_list},
    CommandEntry{"site_icons", false, true, &site_icons},
    CommandEntry{"generate_passphrase", true, false, &generate_passphrase},
    CommandEntry{"generate_password", true, false, &generate_password},
    CommandEntry{"lookup_cep", false, true, &lookup_cep},
    CommandEntry{"attachments_folder_set", false, true, &attachments_folder_set},
    CommandEntry{"setup_storage", false, true, &setup_storage},
    CommandEntry{"setup_test_postgres", false, true, &setup_test_postgres},
    CommandEntry{"storage_change", false, true, &storage_change},
    CommandEntry{"setup_check_slug", false, true, &setup_check_slug},
    CommandEntry{"setup_finish", false, true, &setup_finish},
    CommandEntry{"setup_login", false, true, &setup_login},
    CommandEntry{"setup_logout", false, true, &setup_logout},
    CommandEntry{"setup_register", false, true, &setup_register},
    CommandEntry{"setup_resend_verification", false, true, &setup_resend_verification},
    CommandEntry{"setup_verify_email", false, true, &setup_verify_email},
    CommandEntry{"setup_create_account_vault", false, true, &setup_create_account_vault},
    CommandEntry{"setup_create_local_vault", false, true, &setup_create_local_vault},
    CommandEntry{"vault_unlock", false, true, &vault_unlock},
    CommandEntry{"account_device_remove", false, true, &account_device_remove},
    CommandEntry{"account_devices", false, true, &account_devices},
    CommandEntry{"account_fingerprint", false, true, &account_fingerprint},
    CommandEntry{"account_password_change", false, true, &account_password_change},
    CommandEntry{"account_recovery_generate", false, true, &account_recovery_generate},
    CommandEntry{"account_recovery_remove", false, true, &account_recovery_remove},
    CommandEntry{"account_recovery_status", false, true, &account_recovery_status},
    CommandEntry{"account_security", false, true, &account_security},
    // The local vault's recovery code.
    CommandEntry{"recovery_kit_save", false, false, &recovery_kit_save},
    CommandEntry{"recovery_regenerate", false, true, &recovery_regenerate},
    CommandEntry{"vault_recover", false, true, &vault_recover},
    CommandEntry{"account_2fa_authenticator_enable", false, true, &account_2fa_authenticator_enable},
    CommandEntry{"account_2fa_authenticator_start", false, true, &account_2fa_authenticator_start},
    CommandEntry{"account_2fa_disable", false, true, &account_2fa_disable},
    CommandEntry{"account_2fa_status", false, true, &account_2fa_status},
    CommandEntry{"account_profile", false, true, &account_profile},
    CommandEntry{"account_profile_update", false, true, &account_profile_update},
    CommandEntry{"settings_update", false, true, &settings_update},
    CommandEntry{"updates_check", false, true, &updates_check},
    CommandEntry{"updates_install", false, true, &updates_install},
    // Workspace administration console.
    CommandEntry{"admin_confirm_member", false, true, &admin_confirm_member},
    CommandEntry{"admin_export_csv", false, false, &admin_export_csv},
    CommandEntry{"admin_member_fingerprint", false, true, &admin_member_fingerprint},
    CommandEntry{"admin_open_url", false, true, &admin_open_url},
    CommandEntry{"admin_request", false, true, &admin_request},
    CommandEntry{"admin_sso_test", false, false, &admin_sso_test},
};

constexpr bool table_is_sound() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    // (Each row names its function by address, which is never null.)
    if (!valid_command_name(kCommands[i].name)) return false;
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  return true;
}
static_assert(table_is_sound(), "command names: unique, 8 to 32 of a-z, 0-9 and _");

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tessary::app::commands
