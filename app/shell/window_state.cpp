/*
 * Keeps each tracked window's geometry and flags in memory and carries them between runs in one
 * JSON object keyed by window label. track takes a first snapshot, on_change refreshes it on
 * window events, and save merges the snapshots into the file at the exit event. restore goes the
 * other way and leaves the window as it is when its entry is missing or unusable. Without a
 * configuration folder nothing is read or written.
 */
#include "app/shell/window_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>

#include "app/app_identity.h"
#include "app/logging/logging.h"
#include "app/platform/user_dirs.h"
#include "store/atomic_file.h"

namespace tessary::app {
namespace {

constexpr int kMinSide = 100;

nlohmann::json read_state_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return nlohmann::json::object();
  // With exceptions off, broken text parses to a discarded value, which is not an object and so
  // becomes an empty one. Callers can look up labels without checking the type.
  auto j = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

WindowState capture(GtkWindow* window) {
  WindowState s;
  gtk_window_get_size(window, &s.width, &s.height);
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  s.x = x;
  s.y = y;
  s.maximized = gtk_window_is_maximized(window);
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  s.decorations = gtk_window_get_decorated(window);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realised there is no GdkWindow, and it counts as not full screen.
  s.fullscreen = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return s;
}

// Sets the mode of `path` when it is there as a `kind` (a link is left as
// it is); an earlier version made the folder 0755 and the file 0644.
void restrict_mode(const std::filesystem::path& path, mode_t kind, mode_t mode) {
  struct stat st {};
  // lstat reports a link as a link, so it fails the kind test before chmod, which would follow it.
  // The mask also covers the sticky and set-id bits: a folder at 01700 is set to 0700.
  if (::lstat(path.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != kind || (st.st_mode & 07777) == mode) return;
  if (::chmod(path.c_str(), mode) != 0) {
    log_target("tessary_desktop_lib")
        ->warn("não foi possível restringir {} ao usuário: {}", path.string(),
               std::error_code(errno, std::generic_category()).message());
  }
}

}  // namespace

nlohmann::json window_state_to_json(const WindowState& s) {
  nlohmann::json j{{"width", s.width},     {"height", s.height},           {"maximized", s.maximized},
                   {"visible", s.visible}, {"decorations", s.decorations}, {"fullscreen", s.fullscreen}};
  if (s.x) j["x"] = *s.x;
  if (s.y) j["y"] = *s.y;
  return j;
}

std::optional<WindowState> window_state_from_json(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  WindowState s;
  // Width and height must be present, since at() throws. The other keys may be missing, but one of
  // the wrong type, such as a null "x", also throws and discards the whole entry.
  try {
    s.width = j.at("width").get<int>();
    s.height = j.at("height").get<int>();
    if (j.contains("x")) s.x = j["x"].get<int>();
    if (j.contains("y")) s.y = j["y"].get<int>();
    s.maximized = j.value("maximized", false);
    s.visible = j.value("visible", true);
    s.decorations = j.value("decorations", true);
    s.fullscreen = j.value("fullscreen", false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // An entry of 99 by 600 is refused; 100 by 100 is the smallest accepted.
  if (s.width < kMinSide || s.height < kMinSide) return std::nullopt;
  return s;
}

std::optional<std::filesystem::path> WindowStatePlugin::state_file() const {
  const auto base = platform::user_config_base();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier / ".window-state.json";
}

void WindowStatePlugin::restore(const char* label, GtkWindow* window) const {
  const auto path = state_file();
  if (!path) return;
  const auto all = read_state_file(*path);
  // On a const object operator[] must not be given a missing key, so this check has to precede the
  // lookup.
  if (!all.contains(label)) return;
  const auto s = window_state_from_json(all[label]);
  if (!s) return;
  // Size and position go in before maximising or full screen, so the window has them to return to.
  gtk_window_set_default_size(window, s->width, s->height);
  if (s->x && s->y) gtk_window_move(window, *s->x, *s->y);
  gtk_window_set_decorated(window, s->decorations);
  if (s->maximized) gtk_window_maximize(window);
  if (s->fullscreen) gtk_window_fullscreen(window);
  // A window saved hidden still opens shown: hiding at start belongs to "--minimized".
}

void WindowStatePlugin::track(const char* label, GtkWindow* window) {
  // The signal handlers hold this raw pointer. The heap allocation keeps it valid when windows_
  // grows, and the entry must outlive the window's signals.
  auto tracked = std::make_unique<Tracked>(Tracked{label, capture(window)});
  for (const char* signal : {"configure-event", "window-state-event", "map-event", "unmap-event"}) {
    g_signal_connect(window, signal, G_CALLBACK(on_change), tracked.get());
  }
  windows_.push_back(std::move(tracked));
}

gboolean WindowStatePlugin::on_change(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* tracked = static_cast<Tracked*>(data);
  auto state = capture(GTK_WINDOW(widget));
  // Keep the restored size of a maximised or full-screen window.
  if (state.maximized || state.fullscreen) {
    // A 1200 by 800 window maximised to 1920 by 1080 stays recorded as 1200 by 800, with maximized
    // true.
    state.width = tracked->state.width;
    state.height = tracked->state.height;
    state.x = tracked->state.x;
    state.y = tracked->state.y;
  }
  tracked->state = state;
  return FALSE;
}

void WindowStatePlugin::on_run_event(Shell&, RunEvent event) {
  if (event == RunEvent::exit) save();
}

void WindowStatePlugin::save() const {
  const auto path = state_file();
  if (!path || windows_.empty()) return;
  // Read again so that labels not tracked in this run keep their entries.
  auto all = read_state_file(*path);
  for (const auto& w : windows_) all[w->label] = window_state_to_json(w->state);
  if (auto failed = write_window_state_file(*path, all)) {
    log_target("tessary_desktop_lib")->warn("falha ao salvar o estado da janela: {}", failed->message());
  }
}

void WindowStatePlugin::initialise(Shell&) {
  if (const auto path = state_file()) keep_window_state_private(*path);
}

std::optional<std::error_code> write_window_state_file(const std::filesystem::path& path, const nlohmann::json& all) {
  const std::string text = all.dump(2);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::filesystem::path temporary = path;
  // The suffix extends the file name, so the temporary lies in the same folder and the rename
  // stays within one file system.
  temporary += ".tmp";
  return store::replace_file_atomically(
      path, bytes, store::AtomicWrite{.temporary = temporary, .new_folder_mode = std::filesystem::perms::owner_all});
}

void keep_window_state_private(const std::filesystem::path& path) {
  restrict_mode(path.parent_path(), S_IFDIR, S_IRWXU);
  restrict_mode(path, S_IFREG, S_IRUSR | S_IWUSR);
}

}  // namespace tessary::app
