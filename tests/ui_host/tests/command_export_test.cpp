/*
 * Checks the exported command table against the dispatcher's own: the number of commands must
 * agree, and a few sampled commands must list the expected argument keys in order, each with its
 * required flag.
 */
#include "tests/ui_host/command_export.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"

namespace tessary::test_host {
namespace {

using nlohmann::json;

// Gives null for an unknown name, which differs from the empty array of a command without
// arguments, so a missing command fails the comparison.
json keys_of(const json& table, const std::string& name) {
  for (const auto& c : table["commands"]) {
    if (c["name"] == name) return c["args"];
  }
  return json();
}

TEST(CommandExport, ListsEveryCommandOfTheTableWithItsArgumentKeys) {
  const auto table = json::parse(command_table_json());
  EXPECT_EQ(table["commands"].size(), app::commands::command_table().size());

  EXPECT_EQ(keys_of(table, "app_status"), json::array());
  EXPECT_EQ(keys_of(table, "vault_get"), json::parse(R"([{"key":"id","required":true}])"));
  EXPECT_EQ(keys_of(table, "settings_update"), json::parse(R"([{"key":"input","required":true}])"));
  EXPECT_EQ(keys_of(table, "account_password_change"),
            json::parse(R"([{"key":"current","required":true},{"key":"newPassword","required":true},)"
                        R"({"key":"hint","required":false}])"));

  const auto shell = table["shellCommands"];
  // Searches for a json string because the exported elements are json values themselves.
  EXPECT_NE(std::ranges::find(shell, json("plugin:dialog|open")), shell.end());
  EXPECT_EQ(table["testCommands"].size(), test_command_names().size());
}

}  // namespace
}  // namespace tessary::test_host
