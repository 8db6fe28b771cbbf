// The floor under the desktop program's first frame: a bare GTK window with
// a WebKit view, set up as the program sets its own (its own web context, no
// hardware acceleration), loading a one-line page. Once the page's second
// animation frame has run it prints "tessary-bench first-frame {unix ns}" to
// stderr and exits, as the program's TESSARY_BENCH=first-frame mode does, so
// bench/shell_bench.sh can set the program's start beside what WebKit alone
// takes on the same machine at the same moment. With --stay it keeps running
// after the line (memory at rest).

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body><p>Tessary</p><script>requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.floor.postMessage('frame')));</script></body></html>";

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void on_frame(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer stay) {
  std::fprintf(stderr, "tessary-bench first-frame %lld\n", now_ns());
  std::fflush(stderr);
  if (stay == nullptr) gtk_main_quit();
}

gboolean on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("bench_shell_floor: no display\n", stderr);
    return 1;
  }
  const bool stay = argc > 1 && std::string_view(argv[1]) == "--stay";
  g_unix_signal_add(SIGTERM, on_signal, nullptr);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_frame),
                   stay ? GINT_TO_POINTER(1) : nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}
