/*
 * Decides which path a desktop entry should start. The kernel's link to the running executable is
 * compared with the build's installed paths; a match, with the menu entry present, selects the
 * installed launcher. Otherwise the launcher noted at startup is used, and then the running path
 * itself.
 */
#include "app/platform/install_place.h"

#include <string_view>
#include <system_error>

// The build sets these from its install directories; these are Debian's.
#ifndef TESSARY_INSTALLED_PROGRAM
#define TESSARY_INSTALLED_PROGRAM "/usr/bin/tessary"
#endif
#ifndef TESSARY_INSTALLED_BINARY
#define TESSARY_INSTALLED_BINARY "/usr/lib/tessary/tessary"
#endif
#ifndef TESSARY_INSTALLED_ENTRY
#define TESSARY_INSTALLED_ENTRY "/usr/share/applications/app.tessary.desktop"
#endif

namespace tessary::app::platform {

namespace {

// Holds the one path that note_launcher writes and program_to_start reads; nothing locks it, so
// the write must come before other threads start.
std::filesystem::path& told_launcher() {
  static std::filesystem::path launcher;
  return launcher;
}

}  // namespace

InstallPlace package_install_place() {
  return {TESSARY_INSTALLED_PROGRAM, TESSARY_INSTALLED_BINARY, TESSARY_INSTALLED_ENTRY};
}

std::filesystem::path running_program() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  constexpr std::string_view kReplaced = " (deleted)";
  std::string text = path.string();
  // Without this cut, "/usr/bin/x (deleted)" would match no installed path after an upgrade;
  // dropping 10 characters leaves "/usr/bin/x".
  if (text.ends_with(kReplaced)) {
    text.resize(text.size() - kReplaced.size());
    return text;
  }
  return path;
}

bool runs_installed(const std::filesystem::path& running, const InstallPlace& place) {
  // The comparison is on normalized text only: "/usr/lib/./x" equals "/usr/lib/x", but symbolic
  // links are not resolved.
  if (running.empty() || running.lexically_normal() != place.binary.lexically_normal()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(place.entry, ec);
}

bool runs_installed() { return runs_installed(running_program(), package_install_place()); }

void note_launcher(std::filesystem::path launcher) { told_launcher() = std::move(launcher); }

std::filesystem::path program_to_start() {
  const auto place = package_install_place();
  const auto running = running_program();
  if (runs_installed(running, place)) return place.program;
  return told_launcher().empty() ? running : told_launcher();
}

}  // namespace tessary::app::platform
