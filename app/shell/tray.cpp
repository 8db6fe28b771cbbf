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
  AppIndicator* indicator = app_indicator_new("main", icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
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
