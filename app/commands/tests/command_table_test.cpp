// The command table is the contract with the page: every command it calls,
// spelled as the page spells it, with its argument keys in reading order.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/commands/tests/support/recorded_call.h"
#include "app/tests/app_state_fixture.h"

namespace tessary::app::command_table_test {
namespace {

// One expected row, compared field by field with the CommandEntry of the same name. Rows are
// looked up by name, so their order in the array plays no part.
struct Expected {
  std::string_view name;
  // True for the two generators alone. A synchronous command has answered by the time dispatch
  // returns, as dispatcher_test.cpp checks.
  bool synchronous;
  // Compared as one string, so order, spelling and question marks all count: "id?,input" and
  // "input,id?" differ.
  std::string_view args;  // comma-separated, "?" after an optional key
};

// The interface's commands as the page calls them.
constexpr Expected kInterfaceCommands[] = {
    {"account_2fa_authenticator_enable", false, "password,key,code"},
    {"account_2fa_authenticator_start", false, "password"},
    {"account_2fa_disable", false, "password,provider"},
    {"account_2fa_status", false, ""},
    {"account_device_remove", false, "id"},
    {"account_devices", false, ""},
    {"account_fingerprint", false, ""},
    {"account_password_change", false, "current,newPassword,hint?"},
    {"account_profile", false, ""},
    {"account_profile_update", false, "name"},
    {"account_recovery_generate", false, "password"},
    {"account_recovery_remove", false, "password"},
    {"account_recovery_status", false, ""},
    {"account_relogin", false, "password,twoFactor?"},
    {"account_relogin_sso", false, ""},
    {"account_security", false, ""},
    {"admin_confirm_member", false, "organizationId,organizationUserId,userId,fingerprint"},
    {"admin_export_csv", false, "path,content"},
    {"admin_member_fingerprint", false, "organizationId,organizationUserId,userId"},
    {"admin_open_url", false, "url"},
    {"admin_request", false, "method,path,body?"},
    {"admin_sso_test", false, "authority"},
    {"app_quit", false, ""},
    {"app_status", false, ""},
    {"attachment_add", false, "id,path"},
    {"attachment_delete", false, "id,attachmentId"},
    {"attachment_save", false, "id,attachmentId,path"},
    {"attachments_folder_set", false, "path?"},
    {"attachments_list", false, "id"},
    {"collection_create", false, "organizationId,name"},
    {"collection_delete", false, "id"},
    {"collection_rename", false, "id,name"},
    {"conflict_resolve", false, "cipherId,choice"},
    {"conflicts_list", false, ""},
    {"copy_field", false, "id,field"},
    {"copy_text", false, "text"},
    {"export_vault", false, "input"},
    {"folder_create", false, "name,parentId?,collectionId?"},
    {"folder_delete", false, "id"},
    {"folder_rename", false, "id,name"},
    {"generate_passphrase", true, "options"},
    {"generate_password", true, "options"},
    {"import_vault", false, "input"},
    {"lan_create_user", false, "name,admin?"},
    {"lan_drop_user", false, "name,deleteData,admin?"},
    {"lan_provision", false, "admin?"},
    {"lan_status", false, ""},
    {"lan_upgrade", false, "adminUrl"},
    {"lan_users", false, ""},
    {"lookup_cep", false, "cep"},
    {"open_web", false, "page"},
    {"organization_accept_key", false, "id"},
    {"organization_create", false, "name"},
    {"organization_delete", false, "id"},
    {"organization_rename", false, "id,name"},
    {"page_notices", false, ""},
    {"recovery_kit_save", false, "input"},
    {"recovery_regenerate", false, "password"},
    {"send_access_code", false, "id"},
    {"send_delete", false, "id"},
    {"send_file_info", false, "path"},
    {"send_open_link", false, "url"},
    {"send_save", false, "id?,input"},
    {"sends_list", false, ""},
    {"settings_update", false, "input"},
    {"setup_check_slug", false, "slug"},
    {"setup_create_account_vault", false, ""},
    {"setup_create_local_vault", false, "input"},
    {"setup_finish", false, "input"},
    {"setup_lan_bootstrap", false, "url,name"},
    {"setup_login", false, "input"},
    {"setup_logout", false, ""},
    {"setup_register", false, "input"},
    {"setup_resend_verification", false, "input"},
    {"setup_sso_login", false, "input"},
    {"setup_sso_password", false, "password"},
    {"setup_storage", false, "input"},
    {"setup_test_postgres", false, "url"},
    {"setup_verify_email", false, "input"},
    {"site_icons", false, "hosts"},
    {"storage_check", false, "target,copyVault"},
    {"storage_prepare_server", false, "url,name"},
    {"storage_change", false, "target,copyVault"},
    {"sync_now", false, ""},
    {"sync_status", false, ""},
    {"totp_codes", false, "ids"},
    {"updates_check", false, ""},
    {"updates_install", false, ""},
    {"vault_delete", false, "id"},
    {"vault_duplicate", false, "id"},
    {"vault_get", false, "id"},
    {"vault_list", false, ""},
    {"vault_lock", false, ""},
    {"vault_recover", false, "input"},
    {"vault_restore", false, "id"},
    {"vault_save", false, "id?,input"},
    {"vault_sign_out", false, ""},
    {"vault_trash", false, "id"},
    {"vault_unlock", false, "profileId,password"},
};

// Cuts the list at its commas and leaves a '?' on its key, since the caller tests for it.
// "id?,input" gives "id?" and "input"; an empty list gives no keys, not one empty key.
std::vector<std::string> split_keys(std::string_view args) {
  std::vector<std::string> keys;
  while (!args.empty()) {
    const auto comma = args.find(',');
    keys.emplace_back(args.substr(0, comma));
    // On the last key substr has already taken the rest. Going on would loop forever: npos + 1
    // wraps to 0, so remove_prefix would drop nothing and the same key would be read again.
    if (comma == std::string_view::npos) break;
    // Drops the key with its comma: for "id,name" comma is 2, so three characters go and "name" is
    // left.
    args.remove_prefix(comma + 1);
  }
  return keys;
}

// Compares the two tables as sets of names. Each match is erased from the map, so what is left
// after the loop is what no expected row claimed.
TEST(CommandTable, HoldsEveryInterfaceCommandWithItsArgumentKeys) {
  // Holds pointers to the entries and views of their names, so it relies on the command table
  // outliving this test.
  std::map<std::string_view, const commands::CommandEntry*> table;
  for (const auto& entry : commands::command_table()) {
    // emplace keeps the first entry of a repeated name and returns false for the second, which is
    // how a duplicate gets reported instead of vanishing in the map.
    EXPECT_TRUE(table.emplace(entry.name, &entry).second) << "twice in the table: " << entry.name;
  }
  // A wrong count doesn't end the test, so the loops below still run and name the commands at
  // fault.
  EXPECT_EQ(table.size(), std::size(kInterfaceCommands));
  for (const auto& expected : kInterfaceCommands) {
    const auto found = table.find(expected.name);
    if (found == table.end()) {
      // Goes on to the next row, so one run lists every missing command. A name written twice in
      // kInterfaceCommands also lands here, because its first row has erased the entry.
      ADD_FAILURE() << "missing from the table: " << expected.name;
      continue;
    }
    EXPECT_EQ(found->second->synchronous, expected.synchronous) << expected.name;
    EXPECT_EQ(found->second->args, expected.args) << expected.name;
    table.erase(found);
  }
  for (const auto& [name, entry] : table) ADD_FAILURE() << "not an interface command: " << name;
}

// A call without its first argument is refused naming that argument, before
// the command touches anything: the body reads its keys in table order.
TEST(CommandTable, FirstRequiredArgumentIsReadFirst) {
  // One world serves all the calls. That rests on each call being refused at its first argument,
  // before its body can change the state for the next.
  test::AppWorld world;
  for (const auto& entry : commands::command_table()) {
    const auto keys = split_keys(entry.args);
    // An empty argument object refuses nothing in these commands' first read. Without the skip
    // app_quit would really run, and vault_save, listed as "id?,input", would have no cause to
    // name id.
    if (keys.empty() || keys.front().ends_with('?')) continue;
    SCOPED_TRACE(std::string(entry.name));
    auto answer = std::make_shared<commands::testing::Answer>();
    // Calls the entry directly, without a lookup by name. State goes only to entries that take it;
    // for those a null would be refused with a text about the state, not about the argument.
    commands::run_command(entry, entry.takes_state ? &world.state : nullptr,
                          commands::testing::call_of(std::string(entry.name), nlohmann::json::object(), answer));
    ASSERT_TRUE(answer->wait());
    ASSERT_TRUE(answer->rejected.has_value());
    // The inner sentence goes into the outer one. For vault_get the whole is: invalid args `id`
    // for command `vault_get`: command vault_get missing required key id. The key carries no '?'
    // here, as such keys were skipped above.
    const auto missing = fmt::format("command {} missing required key {}", entry.name, keys.front());
    EXPECT_EQ(*answer->rejected,
              nlohmann::json(fmt::format("invalid args `{}` for command `{}`: {}", keys.front(), entry.name, missing)));
  }
}

}  // namespace
}  // namespace tessary::app::command_table_test
