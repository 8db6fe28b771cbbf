#include "tests/ui_host/command_export.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/manifest.h"

namespace tessary::test_host {

const std::vector<std::string_view>& test_command_names() {
  static const std::vector<std::string_view> names{
      "test_account_reply", "test_account_requests", "test_clipboard_read", "test_dialogs_shown",
      "test_emit",          "test_opened_urls",      "test_queue_dialog"};
  return names;
}

std::string command_table_json() {
  using nlohmann::json;
  const auto& scanned = scanned_command_keys();
  json commands = json::array();
  for (const auto& entry : app::commands::command_table()) {
    json args = json::array();
    const auto it = std::ranges::find(scanned, entry.name, &CommandKeys::command);
    if (it != scanned.end()) {
      for (const auto& a : it->args) args.push_back({{"key", a.key}, {"required", a.required}});
    }
    commands.push_back(
        {{"name", entry.name}, {"synchronous", entry.synchronous}, {"takesState", entry.takes_state}, {"args", args}});
  }
  std::sort(commands.begin(), commands.end(),
            [](const json& a, const json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
  json shell = json::array();
  for (const auto& g : app::main_window_grants()) shell.push_back(g.command);
  json tests(test_command_names());
  return json{{"commands", commands}, {"shellCommands", shell}, {"testCommands", tests}}.dump(2);
}

}  // namespace tessary::test_host
