/*
 * Translates between the page's JSON and the native dialogs' plain values. parse_dialog_options
 * starts from a default record, fills it member by member and stops at the first wrong type, so
 * the caller gets a full record or an error text. The title and start folder are then worked out
 * from that record, and open_dialog_answer turns the chosen paths back into JSON.
 */
#include "app/dialog_options.h"

#include "app/bridge/bridge_protocol.h"

namespace tessary::app {
namespace {

using Fault = std::unexpected<std::string>;

Fault fault(std::string_view command, std::string_view what) {
  return Fault(invalid_args_text("options", command, what));
}

// Absent or null leaves `out` as it was, so the record's default stands. The contains test must
// come first, because operator[] on a const object requires the key to exist.
bool read_bool(const nlohmann::json& o, const char* key, bool& out) {
  if (!o.contains(key) || o[key].is_null()) return true;
  if (!o[key].is_boolean()) return false;
  out = o[key].get<bool>();
  return true;
}

// Unlike the options themselves, both members are required here, though an empty extension list
// passes. On false `out` may be half filled, and the caller drops it.
bool read_filter(const nlohmann::json& f, DialogFilter& out) {
  if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) return false;
  if (!f.contains("extensions") || !f["extensions"].is_array()) return false;
  out.name = f["name"].get<std::string>();
  for (const auto& e : f["extensions"]) {
    if (!e.is_string()) return false;
    out.extensions.push_back(e.get<std::string>());
  }
  return true;
}

}  // namespace

std::expected<DialogOptions, std::string> parse_dialog_options(const nlohmann::json& args, std::string_view command) {
  DialogOptions out;
  // Arguments that are no object count as no options and give the defaults; only an `options`
  // value of the wrong type is refused.
  if (!args.is_object() || !args.contains("options") || args["options"].is_null()) return out;
  const auto& o = args["options"];
  if (!o.is_object()) return fault(command, "expected an object");
  if (!read_bool(o, "multiple", out.multiple)) return fault(command, "`multiple` must be a boolean");
  if (!read_bool(o, "directory", out.directory)) return fault(command, "`directory` must be a boolean");
  if (o.contains("defaultPath") && !o["defaultPath"].is_null()) {
    if (!o["defaultPath"].is_string()) return fault(command, "`defaultPath` must be a text");
    out.default_path = o["defaultPath"].get<std::string>();
  }
  if (o.contains("title") && !o["title"].is_null()) {
    if (!o["title"].is_string()) return fault(command, "`title` must be a text");
    out.title = o["title"].get<std::string>();
  }
  if (o.contains("filters") && !o["filters"].is_null()) {
    if (!o["filters"].is_array()) return fault(command, "`filters` must be a list");
    for (const auto& f : o["filters"]) {
      DialogFilter filter;
      if (!read_filter(f, filter))
        return fault(command, "a filter needs a text `name` and a list of texts `extensions`");
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

std::string dialog_title(const DialogOptions& options, bool save) {
  if (options.title && !options.title->empty()) return *options.title;
  // Saving is tested before `directory`, which therefore has no effect on a save dialog's title.
  if (save) return "Salvar arquivo";
  return options.directory ? "Escolher pasta" : "Abrir arquivo";
}

nlohmann::json open_dialog_answer(const DialogOptions& options, const std::vector<std::string>& chosen) {
  // Cancelling gives null even with `multiple`, and the test also keeps front() off an empty list.
  // One chosen "/a" gives ["/a"] with `multiple` and "/a" without.
  if (chosen.empty()) return nullptr;
  if (options.multiple) return chosen;
  return chosen.front();
}

std::optional<std::string> save_dialog_start_folder(const DialogOptions& options,
                                                    const std::optional<std::string>& documents,
                                                    const std::optional<std::string>& home) {
  // An absolute path already says where to start. A bare "cofre.json" goes on to the folders
  // below.
  if (options.default_path && options.default_path->starts_with('/')) return std::nullopt;
  // Pointers avoid copying the two optionals; an empty text counts as an unknown folder, so an
  // empty Documents path falls through to home.
  for (const auto* folder : {&documents, &home}) {
    if (*folder && !(*folder)->empty()) return *folder;
  }
  return std::nullopt;
}

}  // namespace tessary::app
