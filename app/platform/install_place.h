#pragma once
// Where the program runs from: its installed package (the program in the
// package's folder, started by its launcher in the system's bin folder,
// beside the package's menu entry) or anywhere else (the build tree, an
// unpacked package). Installed, the package provides the menu entry, the URL
// scheme and the icon, and the program registers none of them under the
// user's home. No toolkit here.
#include <filesystem>

namespace tessary::app::platform {

// The installed launcher (what menus and the command line start), the
// program it starts and the menu entry, as the build installs them.
struct InstallPlace {
  std::filesystem::path program;
  std::filesystem::path binary;
  std::filesystem::path entry;
};
[[nodiscard]] InstallPlace package_install_place();

// The running program's path, without the " (deleted)" the kernel appends once
// an upgrade has replaced the file; empty when it cannot be read.
[[nodiscard]] std::filesystem::path running_program();

// True when `running` is `place`'s binary and `place`'s menu entry exists.
[[nodiscard]] bool runs_installed(const std::filesystem::path& running, const InstallPlace& place);
[[nodiscard]] bool runs_installed();

// The launcher this process was started by, as it said (empty: none said;
// the program started itself). Set once at the start, before any thread.
void note_launcher(std::filesystem::path launcher);

// The program a desktop entry should start: the installed launcher when this
// runs installed, else the launcher that started it, else the running
// program (empty when unknown).
[[nodiscard]] std::filesystem::path program_to_start();

}  // namespace tessary::app::platform
