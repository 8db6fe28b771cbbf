#include "app/config/app_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "app/config/config_file.h"
#include "app/config/deploy_config.h"
#include "app/config/json_document.h"
#include "app/logging/logging.h"
#include "store/atomic_file.h"

namespace tessary::app {
namespace {

using nlohmann::json;

// Reads a field's value into `out` when the JSON type fits; false otherwise.
bool read_into(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
bool read_into(const json& v, std::uint32_t& out) {
  auto n = json_u32(v);
  if (n) out = *n;
  return n.has_value();
}
bool read_into(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
bool read_into(const json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

std::optional<std::string> string_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// "mode" may stand anywhere in the object; keys that the mode does not use
// are ignored.
bool read_storage(const json& v, std::optional<StorageConfig>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_object()) return false;
  auto mode = v.find("mode");
  if (mode == v.end() || !mode->is_string()) return false;
  if (*mode == "sqlite") {
    auto path = string_member(v, "path");
    if (!path) return false;
    out = SqliteStorage{std::move(*path)};
    return true;
  }
  if (*mode == "postgres") {
    auto protected_url = string_member(v, "protectedUrl");
    auto display = string_member(v, "display");
    if (!protected_url || !display) return false;
    out = PostgresStorage{std::move(*protected_url), std::move(*display)};
    return true;
  }
  return false;
}

// The fields, in file order, each with its key and how it is read.
template <class Visit>
bool visit_fields(AppConfig& c, Visit&& visit) {
  return visit("version", c.version) && visit("setupComplete", c.setup_complete) && visit("storage", c.storage) &&
         visit("accountServerUrl", c.account_server_url) && visit("lastProfileId", c.last_profile_id) &&
         visit("autoLockMinutes", c.auto_lock_minutes) && visit("lockOnSessionLock", c.lock_on_session_lock) &&
         visit("clipboardClearSeconds", c.clipboard_clear_seconds) &&
         visit("syncIntervalMinutes", c.sync_interval_minutes) && visit("theme", c.theme) &&
         visit("updateChannel", c.update_channel) && visit("releaseServerUrl", c.release_server_url) &&
         visit("globalShortcut", c.global_shortcut) && visit("closeToTray", c.close_to_tray) &&
         visit("showIcons", c.show_icons) && visit("attachmentsFolder", c.attachments_folder);
}

// Ordered, so "mode" comes first.
nlohmann::ordered_json storage_json(const std::optional<StorageConfig>& storage) {
  if (!storage) return nullptr;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (const auto* sqlite = std::get_if<SqliteStorage>(&*storage)) {
    out["mode"] = "sqlite";
    out["path"] = sqlite->path;
  } else {
    const auto& pg = std::get<PostgresStorage>(*storage);
    out["mode"] = "postgres";
    out["protectedUrl"] = pg.protected_url;
    out["display"] = pg.display;
  }
  return out;
}

// What the settings file gave: its text, nothing to read (missing, a folder,
// unreadable), or something that is no settings file at all.
struct SettingsFile {
  std::optional<std::string> text;
  bool unusable = false;
};

// Opened without blocking, so a FIFO in the file's place cannot hang
// start-up; a link to a regular file is followed. Only a regular file under
// the cap is read: a folder, a device (a link to /dev/zero, say), a FIFO or
// a larger file is unusable.
SettingsFile read_settings_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  SettingsFile out;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // nothing to read
  } else if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxSettingsFileBytes) {
    out.unusable = true;
  } else {
    out.text = read_all(fd);
    out.unusable = !out.text;
  }
  ::close(fd);
  return out;
}

}  // namespace

std::optional<std::string> read_all(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > limit - bytes.size()) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<AppConfig> parse_app_config(std::string_view text) {
  auto document = parse_settings_json(text);
  if (!document || !document->is_object()) return std::nullopt;
  AppConfig config;
  auto read = [&](const char* key, auto& field) {
    auto it = document->find(key);
    if (it == document->end()) return true;
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, std::optional<StorageConfig>>) {
      return read_storage(*it, field);
    } else {
      return read_into(*it, field);
    }
  };
  if (!visit_fields(config, read)) return std::nullopt;
  return config;
}

std::optional<std::string> format_app_config(const AppConfig& config) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  AppConfig copy = config;
  visit_fields(copy, [&](const char* key, const auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<StorageConfig>>) {
      out[key] = storage_json(field);
    } else if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::optional<std::string>>) {
      out[key] = field ? nlohmann::ordered_json(*field) : nlohmann::ordered_json(nullptr);
    } else {
      out[key] = field;
    }
    return true;
  });
  try {
    return out.dump(2);
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;  // a text that is not UTF-8
  }
}

std::optional<std::string> config_save_blocker(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  const auto quoted = [](const fs::path& path) { return "“" + path.string() + "”"; };
  std::error_code ec;
  // The rename replaces a link or any other file, but never a folder.
  const fs::path file = data_dir / kConfigFileName;
  if (fs::symlink_status(file, ec).type() == fs::file_type::directory) {
    return quoted(file) +
           " é uma pasta, e não o arquivo das configurações. Remova ou renomeie essa pasta e tente de novo";
  }
  // The nearest part of the data directory's path that exists must be a folder.
  for (fs::path part = data_dir; !part.empty(); part = part.parent_path()) {
    const auto kind = fs::status(part, ec).type();
    if (kind == fs::file_type::directory || kind == fs::file_type::none) return std::nullopt;
    if (kind != fs::file_type::not_found) {
      return quoted(part) + " é um arquivo, e não uma pasta. Remova-o ou renomeie-o e tente de novo";
    }
    if (part == part.parent_path()) break;
  }
  return std::nullopt;
}

AppConfig load_app_config(const std::filesystem::path& data_dir, const std::function<void(AppConfig&)>& lay_defaults) {
  const auto file = read_settings_file(data_dir / kConfigFileName);
  if (file.text) {
    if (auto parsed = parse_app_config(*file.text)) return *parsed;
  }
  if (file.text || file.unusable) log_target(kConfigLogTarget)->warn("config.json inválido — usando padrões");
  AppConfig config;
  lay_defaults(config);
  return config;
}

AppConfig AppConfig::load(const std::filesystem::path& data_dir) {
  return load_app_config(data_dir, [](AppConfig& config) { apply_deploy_config(config); });
}

std::expected<void, std::error_code> AppConfig::save(const std::filesystem::path& data_dir) const {
  auto text = format_app_config(*this);
  if (!text) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  const auto bytes = std::as_bytes(std::span(*text));
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  store::AtomicWrite how{.temporary = data_dir / kConfigTempFileName,
                         .new_folder_mode = std::filesystem::perms::owner_all};
  if (auto failed = store::replace_file_atomically(data_dir / kConfigFileName, data, how))
    return std::unexpected(*failed);
  return {};
}

}  // namespace tessary::app
