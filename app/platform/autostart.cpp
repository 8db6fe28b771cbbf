#include "app/platform/autostart.h"

#include <fstream>
#include <system_error>

#include "app/app_identity.h"
#include "app/platform/install_place.h"
#include "app/platform/user_dirs.h"
#include "store/system_text.h"

namespace tessary::app::platform {
namespace {

// One argument of the entry's Exec line: always in double quotes, with the
// four characters the desktop-entry format reserves there escaped.
std::string quoted_argument(std::string_view arg) {
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A value of the desktop-entry format's string type: backslash and the
// control characters it escapes.
std::string string_value(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> autostart_folder() {
  auto base = user_config_base();
  if (!base) return std::nullopt;
  return *base / "autostart";
}

std::filesystem::path autostart_entry_path(const std::filesystem::path& folder) {
  return folder / (std::string(kAppIdentifier) + ".desktop");
}

std::expected<void, std::string> set_autostart(const std::filesystem::path& folder, bool enabled,
                                               std::span<const std::string> args) {
  const auto path = autostart_entry_path(folder);
  std::error_code ec;
  if (!enabled) {
    std::filesystem::remove(path, ec);
    if (ec) return std::unexpected(store::system_error_text(ec));
    return {};
  }
  // Installed, the package's program: the running file is gone after an upgrade.
  const auto exe = program_to_start();
  if (exe.empty()) return std::unexpected(std::string("caminho do programa desconhecido"));
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(store::system_error_text(ec));
  std::string exec = quoted_argument(exe.string());
  for (const auto& arg : args) (exec += ' ') += quoted_argument(arg);
  std::ofstream out(path, std::ios::trunc);
  // TryExec: once the program is removed (a package leaves the user's home
  // as it is), the session skips the entry instead of failing to start it.
  out << "[Desktop Entry]\nType=Application\nName=" << kProductName << "\nExec=" << exec
      << "\nTryExec=" << string_value(exe.string()) << "\nX-GNOME-Autostart-enabled=true\n";
  out.close();
  if (!out) return std::unexpected("não foi possível gravar " + path.string());
  return {};
}

std::expected<void, std::string> set_autostart(bool enabled, std::span<const std::string> args) {
  const auto folder = autostart_folder();
  if (!folder) return std::unexpected(std::string("pasta de configuração do usuário desconhecida"));
  return set_autostart(*folder, enabled, args);
}

bool autostart_enabled(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::exists(autostart_entry_path(folder), ec);
}

}  // namespace tessary::app::platform
