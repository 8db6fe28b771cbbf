/*
 * Makes the program the user's handler for a URL scheme, and undoes it, by editing two key files
 * through GLib. Registering writes a desktop entry whose Exec line starts the given executable,
 * then names that entry as the scheme's default in mimeapps.list; unregistering removes them in
 * the same order. Both build the entry's name and the "x-scheme-handler/" key the same way, which
 * is how one finds what the other wrote. The first failure ends the call with its text, and steps
 * already done stay done.
 */
#include "app/shell/scheme_handler.h"

#include <glib.h>

#include "app/app_identity.h"
#include "store/system_text.h"

namespace tessary::app {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kDefaultsGroup = "Default Applications";

// Copies the message before g_clear_error frees it and sets the caller's pointer back to null; a
// null error gives a fixed text.
std::string take_error(GError*& error) {
  std::string why = error != nullptr ? error->message : "erro desconhecido";
  g_clear_error(&error);
  return why;
}

std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(folder.string() + ": " + store::system_error_text(ec));
  return {};
}

std::expected<void, std::string> save(GKeyFile* file, const std::filesystem::path& path) {
  GError* error = nullptr;
  // Written to a temporary file and renamed, so a crash never leaves half a file.
  if (!g_key_file_save_to_file(file, path.c_str(), &error)) return std::unexpected(take_error(error));
  return {};
}

// Reads mimeapps.list into `list`, keeping its comments; false when there is none.
std::expected<bool, std::string> load_mime_list(GKeyFile* list, const std::filesystem::path& path) {
  GError* error = nullptr;
  if (g_key_file_load_from_file(list, path.c_str(),
                                static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                &error)) {
    return true;
  }
  // Only a missing file counts as "no list", leaving `list` empty but usable. Any other failure, a
  // parse error included, goes back to the caller, so that a file that could not be read is not
  // overwritten by a nearly empty one.
  if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
    return std::unexpected(path.string() + ": " + take_error(error));
  }
  g_clear_error(&error);
  return false;
}

}  // namespace

std::string desktop_entry_id() { return std::string(kAppIdentifier) + ".desktop"; }

std::string desktop_exec_line(const std::filesystem::path& exe, std::string_view field_code) {
  const std::string path = exe.string();
  std::string out;
  // An empty path is quoted too, giving "" rather than no argument.
  const bool quote = path.find_first_of(kReserved) != std::string::npos || path.empty();
  if (quote) out += '"';
  for (char c : path) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // Doubled with or without quotes, since a single '%' would start a field code: /opt/50%
    // becomes /opt/50%%, and /opt/my $x becomes "/opt/my \$x".
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  // The field code goes after the closing quote with its '%' single, so that it is still expanded.
  if (!field_code.empty()) (out += ' ') += field_code;
  return out;
}

std::expected<void, std::string> register_url_scheme(std::string_view scheme, const std::filesystem::path& exe,
                                                     const std::filesystem::path& data_base,
                                                     const std::filesystem::path& config_base) {
  const std::string mime = "x-scheme-handler/" + std::string(scheme);
  const auto applications = data_base / "applications";
  if (auto made = make_folder(applications); !made) return made;
  if (auto made = make_folder(config_base); !made) return made;

  g_autoptr(GKeyFile) entry = g_key_file_new();
  g_key_file_set_string(entry, kEntryGroup, "Type", "Application");
  g_key_file_set_string(entry, kEntryGroup, "Name", std::string(kProductName).c_str());
  g_key_file_set_string(entry, kEntryGroup, "Exec", desktop_exec_line(exe, "%u").c_str());
  // MimeType is a list, so its one value ends in a semicolon.
  g_key_file_set_string(entry, kEntryGroup, "MimeType", (mime + ";").c_str());
  g_key_file_set_boolean(entry, kEntryGroup, "NoDisplay", TRUE);
  g_key_file_set_boolean(entry, kEntryGroup, "Terminal", FALSE);
  // Saved before mimeapps.list is touched, so the default never names an entry this call failed to
  // write.
  if (auto saved = save(entry, applications / desktop_entry_id()); !saved) return saved;

  const auto list_path = config_base / "mimeapps.list";
  g_autoptr(GKeyFile) list = g_key_file_new();
  if (auto loaded = load_mime_list(list, list_path); !loaded) return std::unexpected(std::move(loaded.error()));
  g_key_file_set_string(list, kDefaultsGroup, mime.c_str(), desktop_entry_id().c_str());
  return save(list, list_path);
}

std::expected<void, std::string> unregister_url_scheme(std::string_view scheme, const std::filesystem::path& data_base,
                                                       const std::filesystem::path& config_base) {
  const std::string mime = "x-scheme-handler/" + std::string(scheme);
  const auto entry = data_base / "applications" / desktop_entry_id();
  std::error_code ec;
  // An entry that is already gone leaves `ec` clear, so a repeated call succeeds.
  std::filesystem::remove(entry, ec);
  if (ec) return std::unexpected(entry.string() + ": " + store::system_error_text(ec));

  const auto list_path = config_base / "mimeapps.list";
  g_autoptr(GKeyFile) list = g_key_file_new();
  auto loaded = load_mime_list(list, list_path);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // Stopping here keeps the save below from creating a mimeapps.list where there was none.
  if (!*loaded) return {};
  g_autofree char* handler = g_key_file_get_string(list, kDefaultsGroup, mime.c_str(), nullptr);
  // Null covers both a missing group and a missing key. A default naming another program's entry
  // is the user's choice and stays.
  if (handler == nullptr || desktop_entry_id() != handler) return {};
  g_key_file_remove_key(list, kDefaultsGroup, mime.c_str(), nullptr);
  return save(list, list_path);
}

}  // namespace tessary::app
