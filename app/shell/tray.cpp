#include "app/shell/tray.h"

#include <array>

#include "app/app_identity.h"
#include "app/logging/logging.h"
#include "app/platform/install_place.h"
#include "app/shell/setup.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"

namespace tessary::app {
namespace {

constexpr const char* kIdKey = "tessary-tray-id";
constexpr const char* kActionsKey = "tessary-tray-actions";

struct Entry {
  const char* id;  // nullptr: separator
  const char* text;
};
constexpr std::array<Entry, 4> kEntries{{
    {"open", "Abrir o Tessary"},
    {"lock", "Bloquear"},
    {nullptr, nullptr},
    {"quit", "Sair do Tessary"},
}};

void on_activate(GtkMenuItem* item, gpointer menu) {
  const auto* actions = static_cast<const TrayActions*>(g_object_get_data(G_OBJECT(menu), kActionsKey));
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
  if (actions != nullptr && id != nullptr) on_tray_menu_event(*actions, id);
}

// --- the XEmbed icon, where no StatusNotifier watcher runs ------------------------
// The library's own fallback names its GtkStatusIcon and hides it while the
// tray is still embedding it; GTK unmaps and maps the half-embedded icon for
// that, and the tray's map then thaws what GDK never froze (a logged
// critical at every start beside such a tray). This one is shown once and
// hidden or shown only when the status changes; it keeps the program's own
// window class, as renaming it means making its window anew.
// GtkStatusIcon is deprecated, but the XEmbed tray knows no other icon.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct TrayIndicator {
  AppIndicator parent;
};
struct TrayIndicatorClass {
  AppIndicatorClass parent_class;
};
G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

void tray_indicator_init(TrayIndicator*) {}

void follow_status(AppIndicator* indicator, const gchar*, gpointer icon) {
  const bool shown = app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE;
  if (gtk_status_icon_get_visible(GTK_STATUS_ICON(icon)) != shown)
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon), shown);
}

// A left click does what the indicator's activation does elsewhere.
void on_icon_activate(GtkStatusIcon*, gpointer indicator) {
  GtkWidget* target = app_indicator_get_secondary_activate_target(APP_INDICATOR(indicator));
  if (target != nullptr) gtk_widget_activate(target);
}

void on_icon_menu(GtkStatusIcon*, guint, guint, gpointer indicator) {
  GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
  if (menu != nullptr) gtk_menu_popup_at_pointer(menu, nullptr);
}

void add_icon_search_path(const char* path) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** paths = nullptr;
  gtk_icon_theme_get_search_path(theme, &paths, nullptr);
  const bool known = paths != nullptr && g_strv_contains(paths, path);
  g_strfreev(paths);
  if (!known) gtk_icon_theme_append_search_path(theme, path);
}

GtkStatusIcon* tray_fallback(AppIndicator* indicator) {
  if (const char* path = app_indicator_get_icon_theme_path(indicator)) add_icon_search_path(path);
  GtkStatusIcon* icon = gtk_status_icon_new_from_icon_name(app_indicator_get_icon(indicator));
  if (const char* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  g_signal_connect(icon, "activate", G_CALLBACK(on_icon_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_icon_menu), indicator);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(follow_status), icon);
  follow_status(indicator, nullptr, icon);
  return icon;
}

void tray_unfallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_signal_handlers_disconnect_by_data(indicator, icon);
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

void tray_indicator_class_init(TrayIndicatorClass* type) {
  type->parent_class.fallback = tray_fallback;
  type->parent_class.unfallback = tray_unfallback;
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

TrayActions tray_actions(AppState& state, std::function<void()> show, std::function<void(int)> exit) {
  return TrayActions{
      .open = std::move(show),
      .lock = [&state] { state.lock(LockCause::tray); },
      .quit =
          [&state, exit = std::move(exit)] {
            state.clipboard().clear_if_ours();
            exit(0);
          },
  };
}

void on_tray_menu_event(const TrayActions& actions, std::string_view id) {
  const std::function<void()>* action = nullptr;
  if (id == "open") action = &actions.open;
  if (id == "lock") action = &actions.lock;
  if (id == "quit") action = &actions.quit;
  if (action != nullptr && *action) (*action)();
}

GtkMenu* build_tray_menu(TrayActions actions) {
  GtkWidget* menu = gtk_menu_new();
  g_object_set_data_full(G_OBJECT(menu), kActionsKey, new TrayActions(std::move(actions)),
                         [](gpointer data) { delete static_cast<TrayActions*>(data); });
  for (const auto& entry : kEntries) {
    GtkWidget* item = nullptr;
    if (entry.id == nullptr) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(entry.text);
      g_object_set_data(G_OBJECT(item), kIdKey, const_cast<char*>(entry.id));
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), menu);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return GTK_MENU(menu);
}

std::string_view tray_icon_name() { return kAppIdentifier; }

std::optional<std::filesystem::path> tray_icon_theme_path(const std::filesystem::path& running, bool installed) {
  if (installed || running.empty()) return std::nullopt;
  const auto here = running.parent_path();
  const std::string svg = std::string(tray_icon_name()) + ".svg";
  // Beside the program (the build tree), or the share folder of an unpacked
  // package's prefix, from its lib/tessary.
  for (const auto& folder : {here / "icons", (here / ".." / ".." / "share" / "icons").lexically_normal()}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / "hicolor" / "scalable" / "apps" / svg, ec)) return folder;
  }
  return std::nullopt;
}

AppIndicator* new_tray_indicator(const std::optional<std::filesystem::path>& theme_path) {
  const std::string icon(tray_icon_name());
  auto* indicator = APP_INDICATOR(g_object_new(tray_indicator_get_type(), "id", "main", "category", "ApplicationStatus",
                                               "icon-name", icon.c_str(), nullptr));
  if (indicator != nullptr && theme_path) app_indicator_set_icon_theme_path(indicator, theme_path->c_str());
  return indicator;
}

std::expected<void, std::string> create_tray(Shell& shell, AppState& state) {
  if (gdk_display_get_default() == nullptr) return std::unexpected(std::string("nenhuma tela disponível"));
  const auto running = platform::running_program();
  const auto theme_path =
      tray_icon_theme_path(running, platform::runs_installed(running, platform::package_install_place()));
  if (theme_path) log_target(kLogTarget)->info("ícones da bandeja em {}", theme_path->string());
  AppIndicator* indicator = new_tray_indicator(theme_path);
  if (indicator == nullptr) return std::unexpected(std::string("o indicador da bandeja não pôde ser criado"));
  const std::string title(kProductName);
  app_indicator_set_title(indicator, title.c_str());
  GtkMenu* menu = build_tray_menu(tray_actions(
      state, [&shell] { show_main_window(shell); }, [&shell](int code) { shell.request_exit(code); }));
  app_indicator_set_menu(indicator, menu);
  // The first entry, "open", answers the indicator's activation.
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  app_indicator_set_secondary_activate_target(indicator, GTK_WIDGET(items->data));
  g_list_free(items);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // The indicator lives as long as the process; nothing removes it.
  return {};
}

}  // namespace tessary::app
