#pragma once
// The desktop program around the shell: the setup hook that gives the
// process its state and its place on the desktop, the main window's close
// handling, the exit steps, and the second start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime.h"
#include "app/shell/app_host.h"
#include "app/shell/plugins.h"
#include "app/state/app_state.h"

namespace tessary::app {

class Shell;
struct ShellHooks;

// Logical sizes of the main window: a restored size below the minimum is
// replaced by the default and the window centred.
inline constexpr int kMinRestoredWidth = 1180;
inline constexpr int kMinRestoredHeight = 680;
inline constexpr int kDefaultWidth = 1360;
inline constexpr int kDefaultHeight = 860;

// What the program holds for its whole run. `run` owns it; the setup hook
// fills `host` and `state`, which exist from then until the program ends.
struct DesktopProgram {
  Runtime& runtime;
  std::vector<std::string> args;  // the process's arguments, program path first
  bool self_test = false;
  std::unique_ptr<ShellHost> host;
  std::unique_ptr<AppState> state;

  // Parts built beside this one. Each may stay empty; a failure is logged
  // with the warning of its step and the start goes on.
  // Started once the configured store has been opened or given up (a worker thread).
  std::function<void(AppState&)> start_background_loop;
  // Creates the tray icon with its menu (main thread), once the page has
  // drawn its first frame (Shell::after_first_frame).
  std::function<std::expected<void, std::string>(Shell&, DesktopProgram&)> create_tray;
  // Registers `shortcut` as the global shortcut, nothing registered before (main thread), right after the tray.
  std::function<std::expected<void, std::string>(Shell&, DesktopProgram&, const std::string& shortcut)>
      register_shortcut;
};

// The hooks that bind the shell to `program`.
ShellHooks desktop_hooks(DesktopProgram& program);

// The program's data directory: the per-user data folder followed by the
// application identifier. No environment variable of the program's own replaces it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_data_dir();

// Creates `dir` with its parents; the directory itself is readable by its owner only.
[[nodiscard]] std::expected<void, std::string> prepare_data_dir(const std::filesystem::path& dir);

// The setup hook: data directory, configuration, state, link scheme, store
// connection (on the blocking pool, so the window is usable at once), tray,
// window preparation and global shortcut. Fails only for the data directory.
[[nodiscard]] std::expected<void, std::string> setup_app(Shell& shell, DesktopProgram& program);

// True when one argument (the program path included) is exactly "--minimized".
bool has_minimized_flag(const std::vector<std::string>& args);

// True when a restored logical size is narrower or lower than the minimum.
bool below_minimum_restored_size(int logical_width, int logical_height);

// A logical window size.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// What a window manager may draw around the window (a title bar, borders),
// which the work area must hold as well as the window.
inline constexpr WindowSize kFrameAllowance{16, 48};

// A window's size and its minimum on a monitor.
struct FittedWindow {
  WindowSize size;
  WindowSize minimum;
  bool operator==(const FittedWindow&) const = default;
};

// `size` and the window's minimum (kMinRestoredWidth × kMinRestoredHeight)
// fitted to a monitor's work area of `area` with room for the frame: each
// shrinks to the room there is, the size never below the minimum.
FittedWindow fit_work_area(WindowSize size, WindowSize area);

// The X server time a startup-notification id carries ("…_TIME<number>"), 0 when none.
std::uint32_t startup_id_time(std::string_view startup_id);

// Shows the main window where it was hidden, restores it from minimised and gives it the focus.
void show_main_window(Shell& shell);

// A second start of the program: its lone link (if any) has already reached
// the deep-link plug-in; the running window comes to the front.
void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

// The main window's close request. While closeToTray is on the close is
// cancelled (false) and the window hidden, once a tray host is found
// (tray_host.h), and shown again should that tray go while it is hidden;
// with none the program quits as the tray's quit does. Else it closes and
// the program exits (true).
bool handle_window_close(Shell& shell, DesktopProgram& program);

// Clears the clipboard if it still holds the program's copy, then locks the vault.
void run_exit_steps(DesktopProgram& program);

// The tray's quit: clears the clipboard if it is the program's, then exits with 0.
void quit_program(Shell& shell, DesktopProgram& program);

}  // namespace tessary::app
