/*
 * Joins three sources into one indented JSON text: the program's command table, whose argument
 * strings are split into keys here, the main window's grants, and a fixed list of test command
 * names.
 */
#include "tests/ui_host/command_export.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/assets/manifest.h"
#include "app/commands/dispatcher.h"

namespace tessary::test_host {

const std::vector<std::string_view>& test_command_names() {
  static const std::vector<std::string_view> names{
      "test_account_reply", "test_account_requests", "test_clipboard_read", "test_dialogs_shown",
      "test_emit",          "test_opened_urls",      "test_queue_dialog"};
  return names;
}

std::string command_table_json() {
  using nlohmann::json;
  json commands = json::array();
  for (const auto& entry : app::commands::command_table()) {
    json args = json::array();
    // "id?,input": comma-separated, "?" after an optional key.
    std::string_view rest = entry.args;
    // "id?,input" gives id with required false, then input with required true. An empty string
    // skips the loop and leaves an empty array, and a trailing comma adds no empty key.
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string_view key = rest.substr(0, comma);
      const bool optional = key.ends_with('?');
      if (optional) key.remove_suffix(1);
      args.push_back({{"key", key}, {"required", !optional}});
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    commands.push_back(
        {{"name", entry.name}, {"synchronous", entry.synchronous}, {"takesState", entry.takes_state}, {"args", args}});
  }
  // Sorted by name so that reordering the table leaves this array unchanged; the other two lists
  // keep their source order.
  std::sort(commands.begin(), commands.end(),
            [](const json& a, const json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
  json shell = json::array();
  for (const auto& g : app::main_window_grants()) shell.push_back(g.command);
  json tests(test_command_names());
  return json{{"commands", commands}, {"shellCommands", shell}, {"testCommands", tests}}.dump(2);
}

}  // namespace tessary::test_host
