// The desktop pieces against a real X server and session bus (run through
// scripts/xvfb-session.sh): the global shortcut's grabs and presses, the
// tray menu and its actions on a real AppState, and the session's idle time
// and lock state.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include "app/platform/session_idle.h"
#include "app/runtime.h"
#include "app/shell/app_host.h"
#include "app/shell/global_shortcut.h"
#include "app/shell/setup.h"
#include "app/shell/shell.h"
#include "app/shell/tray.h"
#include "app/shell/tray_host.h"
#include "app/shell/window_theme.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/symmetric_key.h"
#include "vault/session.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tessary::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    static bool once = [] {
      keybinder_init();
      return true;
    }();
    (void)once;
  }

  // Runs the main loop until `done` holds or `limit` passes.
  static bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
};

// --- global shortcut ----------------------------------------------------------

class ShortcutTest : public DesktopTest {
 protected:
  std::vector<std::string> presses;
  ShortcutGrabber grabber{true, [this](const std::string& s) { presses.push_back(s); }};

  // Presses `keys` and waits for the presses that come of it.
  std::vector<std::string> press(const std::string& keys, bool expect_one = true) {
    presses.clear();
    run("xdotool key " + keys);
    pump_until([this] { return !presses.empty(); }, expect_one ? 3000ms : 600ms);
    pump_until([] { return false; }, 200ms);  // a second, unwanted call would land here
    return presses;
  }
};

TEST_F(ShortcutTest, PressRunsTheHandlerOnceAndOnlyForItsCombination) {
  ASSERT_TRUE(grabber.replace("", "Ctrl+Alt+N").has_value());
  EXPECT_TRUE(grabber.is_registered("Ctrl+Alt+N"));
  EXPECT_EQ(press("ctrl+alt+n"), std::vector<std::string>{"Ctrl+Alt+N"});
  EXPECT_TRUE(press("ctrl+alt+k", false).empty());
  EXPECT_TRUE(press("n", false).empty());
}

TEST_F(ShortcutTest, ChangingLeavesOnlyTheNewShortcut) {
  ASSERT_TRUE(grabber.replace("", "Ctrl+Alt+N").has_value());
  ASSERT_TRUE(grabber.replace("Ctrl+Alt+N", "Ctrl+Shift+K").has_value());
  EXPECT_FALSE(grabber.is_registered("Ctrl+Alt+N"));
  EXPECT_TRUE(grabber.is_registered("Ctrl+Shift+K"));
  EXPECT_TRUE(press("ctrl+alt+n", false).empty());
  EXPECT_EQ(press("ctrl+shift+k"), std::vector<std::string>{"Ctrl+Shift+K"});
  ASSERT_TRUE(grabber.replace("Ctrl+Shift+K", "Ctrl+Shift+Space").has_value());
  EXPECT_EQ(press("ctrl+shift+space"), std::vector<std::string>{"Ctrl+Shift+Space"});
  EXPECT_TRUE(press("ctrl+shift+k", false).empty());
}

TEST_F(ShortcutTest, EmptyReleasesAndRegistersNothing) {
  EXPECT_TRUE(grabber.replace("", "").has_value());
  ASSERT_TRUE(grabber.replace("", "Ctrl+Alt+Space").has_value());
  ASSERT_TRUE(grabber.replace("Ctrl+Alt+Space", "").has_value());
  EXPECT_FALSE(grabber.is_registered("Ctrl+Alt+Space"));
  EXPECT_TRUE(press("ctrl+alt+space", false).empty());
}

TEST_F(ShortcutTest, SameShortcutAgainChangesNothing) {
  ASSERT_TRUE(grabber.replace("", "Ctrl+Alt+N").has_value());
  ASSERT_TRUE(grabber.replace("Ctrl+Alt+N", "Ctrl+Alt+N").has_value());
  // Still one grab: one press, one call.
  EXPECT_EQ(press("ctrl+alt+n"), std::vector<std::string>{"Ctrl+Alt+N"});
}

// Another X client holds a combination, as another program would.
class ForeignGrab {
 public:
  ForeignGrab(KeySym key, unsigned modifiers) : display_(XOpenDisplay(nullptr)), modifiers_(modifiers) {
    code_ = XKeysymToKeycode(display_, key);
    XGrabKey(display_, code_, modifiers_, DefaultRootWindow(display_), True, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }
  ~ForeignGrab() {
    XUngrabKey(display_, code_, modifiers_, DefaultRootWindow(display_));
    XCloseDisplay(display_);
  }
  ForeignGrab(const ForeignGrab&) = delete;
  ForeignGrab& operator=(const ForeignGrab&) = delete;

 private:
  Display* display_;
  unsigned modifiers_;
  KeyCode code_ = 0;
};

TEST_F(ShortcutTest, CombinationHeldElsewhereFailsAndKeepsThePreviousOne) {
  ASSERT_TRUE(grabber.replace("", "Ctrl+Alt+N").has_value());
  ForeignGrab held(XK_K, ControlMask | ShiftMask);
  const auto changed = grabber.replace("Ctrl+Alt+N", "Ctrl+Shift+K");
  ASSERT_FALSE(changed.has_value());
  EXPECT_THAT(changed.error(), HasSubstr("Não foi possível usar Ctrl+Shift+K: "));
  EXPECT_THAT(changed.error(), HasSubstr("outro programa"));
  EXPECT_FALSE(grabber.is_registered("Ctrl+Shift+K"));
  EXPECT_TRUE(grabber.is_registered("Ctrl+Alt+N"));
  EXPECT_EQ(press("ctrl+alt+n"), std::vector<std::string>{"Ctrl+Alt+N"});
}

TEST_F(ShortcutTest, FailedAtStartIsRetriedWhenSetAgain) {
  {
    ForeignGrab held(XK_N, ControlMask | Mod1Mask);
    ASSERT_FALSE(grabber.replace("", "Ctrl+Alt+N").has_value());
  }
  ASSERT_TRUE(grabber.replace("Ctrl+Alt+N", "Ctrl+Alt+N").has_value());
  EXPECT_TRUE(grabber.is_registered("Ctrl+Alt+N"));
  EXPECT_EQ(press("ctrl+alt+n"), std::vector<std::string>{"Ctrl+Alt+N"});
}

TEST_F(ShortcutTest, UnparsableTextFailsWithItsReasonAndKeepsThePreviousOne) {
  ASSERT_TRUE(grabber.replace("", "Ctrl+Alt+N").has_value());
  const auto changed = grabber.replace("Ctrl+Alt+N", "Ctrl+Hyper+N");
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), "Não foi possível usar Ctrl+Hyper+N: modificador desconhecido \"Hyper\"");
  EXPECT_TRUE(grabber.is_registered("Ctrl+Alt+N"));
}

TEST_F(ShortcutTest, RegistrationFromAnotherThreadRunsOnTheMainLoop) {
  std::atomic<bool> finished{false};
  std::expected<void, std::string> result;
  std::thread worker([&] {
    result = grabber.replace("", "Ctrl+Shift+K");
    finished = true;
  });
  EXPECT_TRUE(pump_until([&] { return finished.load(); }));
  worker.join();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(press("ctrl+shift+k"), std::vector<std::string>{"Ctrl+Shift+K"});
}

TEST(ShortcutWithoutX11, EveryRegistrationExplainsWhy) {
  ShortcutGrabber grabber(false, [](const std::string&) {});
  EXPECT_TRUE(grabber.replace("", "").has_value());
  const auto got = grabber.replace("", "Ctrl+Alt+N");
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error(), HasSubstr("Não foi possível usar Ctrl+Alt+N: "));
  EXPECT_THAT(got.error(), HasSubstr("X11"));
}

// --- tray -----------------------------------------------------------------------

class TrayTest : public DesktopTest {
 protected:
  TrayTest() {
    dir = std::filesystem::temp_directory_path() / ("tessary-tray-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    state = std::make_unique<AppState>(dir, AppConfig{}, runtime, host);
  }
  ~TrayTest() override {
    state.reset();
    runtime.shutdown();
    std::filesystem::remove_all(dir);
  }
  void unlock() {
    store::Profile profile;
    profile.id = "6f1d2a7e-0000-4000-8000-000000000001";
    profile.email = "ana@example.test";
    auto key = crypto::SymmetricKey::generate();
    ASSERT_TRUE(key.has_value());
    state->install_session(vault::VaultSession::create(profile, std::move(*key)));
    ASSERT_NE(state->sessions().current(), nullptr);
  }

  std::filesystem::path dir;
  Runtime runtime{1, 1};
  test::FakeHost host;
  std::unique_ptr<AppState> state;
  int shown = 0;
  std::vector<int> exits;
  TrayActions actions() {
    return tray_actions(
        *state, [this] { ++shown; }, [this](int code) { exits.push_back(code); });
  }
};

TEST_F(TrayTest, MenuHasTheFourEntriesInOrder) {
  GtkMenu* menu = build_tray_menu(actions());
  g_object_ref_sink(menu);
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(children), 4u);
  struct Expect {
    const char* id;
    const char* label;
  };
  const std::array<Expect, 4> expected{
      {{"open", "Abrir o Tessary"}, {"lock", "Bloquear"}, {nullptr, nullptr}, {"quit", "Sair do Tessary"}}};
  int i = 0;
  for (GList* l = children; l != nullptr; l = l->next, ++i) {
    GtkWidget* item = GTK_WIDGET(l->data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tessary-tray-id"));
    EXPECT_TRUE(gtk_widget_is_sensitive(item));
    if (expected[i].id == nullptr) {
      EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(item));
      EXPECT_EQ(id, nullptr);
      continue;
    }
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, expected[i].id);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), expected[i].label);
    EXPECT_EQ(gtk_menu_item_get_accel_path(GTK_MENU_ITEM(item)), nullptr);
  }
  // Activating "open" runs its action through the menu's own copy.
  gtk_menu_item_activate(GTK_MENU_ITEM(children->data));
  EXPECT_EQ(shown, 1);
  g_list_free(children);
  g_object_unref(menu);
}

TEST_F(TrayTest, LockSendsVaultLockedOnlyWhenAVaultWasUnlocked) {
  const auto a = actions();
  on_tray_menu_event(a, "lock");
  EXPECT_TRUE(host.event_names().empty());
  unlock();
  const auto epoch = state->sessions().epoch();
  on_tray_menu_event(a, "lock");
  EXPECT_EQ(state->sessions().current(), nullptr);
  EXPECT_GT(state->sessions().epoch(), epoch);
  ASSERT_EQ(host.event_names(), std::vector<std::string>{"vault-locked"});
  EXPECT_EQ(host.events.front().second, "null");
  EXPECT_EQ(shown, 0);  // locking from the tray leaves the window as it was
  EXPECT_TRUE(exits.empty());
}

TEST_F(TrayTest, QuitClearsTheProgramsClipboardCopyThenExitsWithZero) {
  const auto a = actions();
  on_tray_menu_event(a, "quit");
  EXPECT_TRUE(host.board.cleared.empty());  // nothing of ours on the clipboard
  ASSERT_TRUE(state->clipboard().copy(crypto::SecretText("s3nha")).has_value());
  on_tray_menu_event(a, "quit");
  EXPECT_EQ(host.board.cleared.size(), 1u);
  EXPECT_EQ(exits, (std::vector<int>{0, 0}));
}

TEST_F(TrayTest, UnknownIdDoesNothing) {
  unlock();
  const auto a = actions();
  for (const char* id : {"", "Open", "open ", "bloquear", "separator"}) on_tray_menu_event(a, id);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(host.event_names().empty());
  EXPECT_NE(state->sessions().current(), nullptr);
}

// The indicator's icon, looked up by its name in the theme path it is given,
// as the tray host does: the build tree's icon folder, an unpacked package's,
// and none when installed (the system theme holds it then). The lookup
// searches the given path alone, so the package installed on the machine
// cannot answer for a path that lacks the icon.
TEST_F(DesktopTest, TrayIconIsFoundInTheThemePathTheIndicatorIsGiven) {
  const std::filesystem::path built = TESSARY_BUILT_PROGRAM;
  const auto root = std::filesystem::temp_directory_path() / ("tessary-tray-root-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "usr" / "lib" / "tessary");
  std::filesystem::create_directories(root / "usr" / "share" / "icons");
  std::filesystem::copy(built.parent_path() / "icons", root / "usr" / "share" / "icons",
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(root / "bare");
  std::filesystem::create_directories(root / "index" / "hicolor");
  std::filesystem::copy_file("/usr/share/icons/hicolor/index.theme", root / "index" / "hicolor" / "index.theme");

  struct Case {
    const char* name;
    std::filesystem::path running;
    bool installed;
    std::optional<std::filesystem::path> theme_path;
  };
  const Case cases[] = {
      {"the build tree", built, false, built.parent_path() / "icons"},
      {"an unpacked package", root / "usr" / "lib" / "tessary" / "tessary", false, root / "usr" / "share" / "icons"},
      {"installed", root / "usr" / "lib" / "tessary" / "tessary", true, std::nullopt},
      {"a folder without icons", root / "bare" / "tessary", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_icon_theme_path(c.running, c.installed), c.theme_path) << c.name;
    AppIndicator* indicator = new_tray_indicator(tray_icon_theme_path(c.running, c.installed));
    ASSERT_NE(indicator, nullptr) << c.name;
    const char* given = app_indicator_get_icon_theme_path(indicator);
    EXPECT_EQ(given != nullptr, c.theme_path.has_value()) << c.name;
    if (given != nullptr) {
      // As the indicator does, by name in the hicolor theme, but in the
      // given path only: beside it, a folder with the system's hicolor index
      // alone (which names the size folders) and no icon.
      GtkIconTheme* theme = gtk_icon_theme_new();
      const std::string index = (root / "index").string();
      const gchar* search[] = {given, index.c_str()};
      gtk_icon_theme_set_search_path(theme, search, 2);
      for (const int size : {16, 22, 24, 48}) {
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, app_indicator_get_icon(indicator), size, {});
        ASSERT_NE(info, nullptr) << c.name << ": no " << app_indicator_get_icon(indicator) << " at " << size;
        const std::string file = gtk_icon_info_get_filename(info);
        EXPECT_TRUE(file.starts_with(std::string(given) + "/hicolor/")) << file;
        GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, nullptr);
        EXPECT_NE(pixbuf, nullptr) << file;
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        g_object_unref(info);
      }
      g_object_unref(theme);
    }
    g_object_unref(indicator);
  }
  std::filesystem::remove_all(root);
}

// --- the window's theme -----------------------------------------------------------

// GTK parses its whole theme again at each set of its dark preference, the
// value it already holds included; the page's theme reaches GTK only when it
// changes what GTK draws. The session's desktop has no dark preference.
TEST_F(DesktopTest, ThePageThemeSetsGtksDarkPreferenceOnlyWhenItChanges) {
  GtkSettings* settings = gtk_settings_get_default();
  ASSERT_NE(settings, nullptr);
  gboolean dark = TRUE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  ASSERT_FALSE(dark) << "the session's desktop prefers dark";
  int sets = 0;
  const gulong watch = g_signal_connect_swapped(settings, "notify::gtk-application-prefer-dark-theme",
                                                G_CALLBACK(+[](int* count) { ++*count; }), &sets);
  struct Case {
    std::string_view theme;
    int sets;
    bool dark;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"system", 0, false}, {"light", 0, false}, {"dark", 1, true}, {"dark", 0, true}, {"system", 1, false}}) {
    sets = 0;
    follow_page_theme(c.theme);
    pump_until([] { return true; });  // runs what is queued, the theme's step included
    EXPECT_EQ(sets, c.sets) << c.theme;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_EQ(dark != FALSE, c.dark) << c.theme;
  }
  g_signal_handler_disconnect(settings, watch);
}

// --- whether a tray is there ----------------------------------------------------

// A desktop's tray as another program: a StatusNotifier watcher on the
// session bus (tests/status_notifier_watcher.cpp), or an X client owning the
// XEmbed tray selection, each held while the object lives.
class TrayHostTest : public DesktopTest {
 protected:
  struct Watcher {
    explicit Watcher(const char* mode) {
      GError* error = nullptr;
      process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, TESSARY_TRAY_WATCHER, mode, nullptr);
      if (process == nullptr) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return;
      }
      GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
      gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
      EXPECT_STREQ(line, "ready");
      g_free(line);
      g_object_unref(out);
    }
    ~Watcher() {
      if (process == nullptr) return;
      g_subprocess_force_exit(process);
      g_subprocess_wait(process, nullptr, nullptr);
      g_object_unref(process);
    }
    GSubprocess* process = nullptr;
  };

  struct XEmbedTray {
    XEmbedTray() : display(XOpenDisplay(nullptr)) {
      const Window root = DefaultRootWindow(display);
      window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
      const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
      XSetSelectionOwner(display, XInternAtom(display, selection.c_str(), False), window, CurrentTime);
      XSync(display, False);
    }
    ~XEmbedTray() { XCloseDisplay(display); }  // the selection goes with the connection
    Display* display;
    Window window;
  };

  // What ask_tray_host answers, within the time it allows itself.
  std::optional<bool> ask() {
    std::optional<bool> answer;
    ask_tray_host([&answer](bool present) { answer = present; });
    pump_until([&answer] { return answer.has_value(); }, 4000ms);
    return answer;
  }
  // The bus drops a name a moment after its owner ends: ask until `expected` comes, for a while.
  std::optional<bool> settles_on(bool expected) {
    std::optional<bool> answer;
    const auto end = std::chrono::steady_clock::now() + 5s;
    do {
      answer = ask();
    } while (answer != expected && std::chrono::steady_clock::now() < end);
    return answer;
  }
};

TEST_F(TrayHostTest, ATrayIsThereOnlyWhileAHostOrAnXEmbedTrayIs) {
  EXPECT_FALSE(xembed_tray_present(gdk_display_get_default()));
  EXPECT_EQ(ask(), false) << "a bare session";
  {
    Watcher watcher("host");
    EXPECT_EQ(ask(), true) << "a watcher with a host registered";
  }
  EXPECT_EQ(settles_on(false), false) << "the watcher gone";
  {
    Watcher watcher("none");
    EXPECT_EQ(ask(), false) << "a watcher with no host";
  }
  {
    XEmbedTray tray;
    EXPECT_TRUE(xembed_tray_present(gdk_display_get_default()));
    EXPECT_EQ(ask(), true) << "an XEmbed tray";
  }
  EXPECT_FALSE(xembed_tray_present(gdk_display_get_default())) << "the XEmbed tray gone";
}

// --- what waits for the page's first frame -----------------------------------------

// The tray and the global shortcut are made once the page has drawn its
// first frame, not during the setup that comes before it; a window closed
// before that frame gets its tray first, as the close hides it there; a
// start hidden by "--minimized", whose page draws nothing until the window
// is shown, makes them at once.
TEST_F(TrayHostTest, TheTrayAndTheShortcutWaitForThePagesFirstFrame) {
  const XEmbedTray tray;  // the close's question about a tray is answered at once
  const auto data = std::filesystem::temp_directory_path() / ("tessary-first-frame-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  const char* session_data = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> before = session_data ? std::optional<std::string>(session_data) : std::nullopt;
  ASSERT_EQ(::setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
  const AssetTable assets{};
  AppManifest manifest;
  manifest.identifier = "app.tessary.desktest";
  manifest.assets = &assets;
  EmptyDispatcher dispatcher;
  enum class Start { shown, closed, minimized };
  for (const Start start : {Start::shown, Start::closed, Start::minimized}) {
    const bool closed = start == Start::closed;
    const bool minimized = start == Start::minimized;
    Runtime runtime(1, 1);
    DesktopProgram program{runtime, {"tessary"}, false, {}, {}, {}, {}, {}};
    if (minimized) program.args.emplace_back("--minimized");
    std::vector<std::string> made;
    program.create_tray = [&made](Shell&, DesktopProgram&) -> std::expected<void, std::string> {
      made.emplace_back("tray");
      return {};
    };
    program.register_shortcut = [&made](Shell&, DesktopProgram&,
                                        const std::string& shortcut) -> std::expected<void, std::string> {
      made.push_back("shortcut " + shortcut);
      return {};
    };
    {
      Shell shell(manifest, dispatcher, runtime, {}, desktop_hooks(program), ShellOptions{});
      ASSERT_TRUE(setup_app(shell, program).has_value()) << static_cast<int>(start);
      const std::vector<std::string> both{"tray", "shortcut " + program.state->config().current().global_shortcut};
      EXPECT_EQ(made, minimized ? both : std::vector<std::string>{}) << static_cast<int>(start);
      if (closed) {
        EXPECT_FALSE(handle_window_close(shell, program));  // hidden to the tray, not ended
      } else {
        shell.first_frame_done();
      }
      EXPECT_EQ(made, both) << static_cast<int>(start);
      shell.first_frame_done();  // a reload's frame, or a close after the frame: nothing made again
      EXPECT_FALSE(handle_window_close(shell, program));
      EXPECT_EQ(made, both) << static_cast<int>(start);
      // What the state's workers queued for the main loop runs here, not in a later test.
      runtime.shutdown();
      pump_until([] { return true; });
      program.state.reset();
      program.host.reset();
    }
  }
  if (before) {
    ::setenv("XDG_DATA_HOME", before->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::remove_all(data);
}

// --- idle time and lock state -------------------------------------------------

TEST_F(DesktopTest, IdleSecondsFollowTheLastInput) {
  auto idle = platform::make_desktop_session_idle();
  run("xdotool mousemove 10 10");
  std::this_thread::sleep_for(2100ms);
  const auto quiet = idle->idle_seconds();
  ASSERT_TRUE(quiet.has_value()) << "the X server has no screensaver extension";
  EXPECT_GE(*quiet, 2u);
  EXPECT_LT(*quiet, 60u);
  run("xdotool mousemove 200 200");
  const auto moved = idle->idle_seconds();
  ASSERT_TRUE(moved.has_value());
  EXPECT_LE(*moved, 1u);
}

// A session-bus screensaver that answers GetActive with `active`.
class FakeScreenSaver {
 public:
  explicit FakeScreenSaver(bool active) : active_(active) {
    auto owned = ready_.get_future();
    thread_ = std::thread([this] { serve(); });
    owned.wait();  // the bus name is ours: calls reach this double
  }
  ~FakeScreenSaver() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  FakeScreenSaver(const FakeScreenSaver&) = delete;
  FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                      GDBusMethodInvocation* invocation, gpointer self) {
    const bool active = static_cast<FakeScreenSaver*>(self)->active_;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", active ? TRUE : FALSE));
  }
  static void on_name(GDBusConnection*, const char*, gpointer self) {
    static_cast<FakeScreenSaver*>(self)->ready_.set_value();
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.ScreenSaver'><method name='GetActive'>"
        "<arg type='b' direction='out'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0],
                                                           &vtable, this, nullptr, nullptr);
    const guint name = g_bus_own_name_on_connection(bus, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                    on_name, nullptr, this, nullptr);
    g_main_loop_run(loop_);
    g_bus_unown_name(name);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const bool active_;
  std::promise<void> ready_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST_F(DesktopTest, LockStateComesFromTheScreenSaverWhenLogindCannotTell) {
  // No logind session here (the runner unsets XDG_SESSION_ID and has no
  // login session), so the session bus's screensaver decides.
  {
    auto idle = platform::make_desktop_session_idle();
    EXPECT_FALSE(idle->session_locked());  // nobody to ask: unknown counts as unlocked
  }
  {
    FakeScreenSaver saver(true);
    auto idle = platform::make_desktop_session_idle();
    EXPECT_TRUE(idle->session_locked());
  }
  {
    FakeScreenSaver saver(false);
    auto idle = platform::make_desktop_session_idle();
    EXPECT_FALSE(idle->session_locked());
  }
}

}  // namespace
}  // namespace tessary::app
