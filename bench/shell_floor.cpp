// The floor under the desktop program's first frame: a bare GTK window with
// a WebKit view, set up as the program sets its own (its own web context, no
// hardware acceleration), loading a one-line page. Once the page's second
// animation frame has run it prints "tessary-bench first-frame {unix ns}" to
// stderr and exits, as the program's TESSARY_BENCH=first-frame mode does, so
// bench/shell_bench.sh can set the program's start beside what WebKit alone
// takes on the same machine at the same moment; the start phases it shares
// with the program (main, gtk, context, window, navigation) come before it,
// as "tessary-bench phase {name} {unix ns}". With --stay it keeps running
// after the line (memory at rest).
// With --input it is the floor of the program's keystroke and scroll
// figures instead: a page with a bare input, an input that filters 10,000
// rows as the program's search does (the lower-cased name, user and host of
// each, made once) and draws the first matches, and a box of 10,000 plain
// rows of the program's row height; input_probe.h types and scrolls as it
// does in the program, and the window closes when done.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "bench/input_probe.h"

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body><p>Tessary</p><script>requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.floor.postMessage('frame ' + performance.timeOrigin)));</script></body></html>";

// Seven keys in each input, each then erased, then 90 wheel notches over the rows.
constexpr const char* kInputPage = R"html(<!doctype html><html><head><style>
body { margin: 0; display: flex; font: 14px sans-serif; height: 100vh; }
#side { width: 420px; padding: 8px; }
#rows { width: 420px; height: 100vh; overflow-y: auto; }
.row { height: 52px; box-sizing: border-box; padding: 6px 12px; border-bottom: 1px solid #ddd; }
.row span { display: block; color: #666; }
</style></head><body><div id="side"><input id="bare"><input id="search"><div id="count"></div><div id="shown"></div></div>
<div id="rows"></div><script>
"use strict";
var items = [];
for (var i = 0; i < 10000; i++) {
  items.push({ name: "Site " + i, subtitle: "user" + i + "@example.com", host: "www.site" + i + ".example" });
}
var texts = new WeakMap();
function textsOf(item) {
  var found = texts.get(item);
  if (!found) texts.set(item, (found = [item.name.toLowerCase(), item.subtitle.toLowerCase(), item.host.toLowerCase()]));
  return found;
}
function row(item) {
  var row = document.createElement("div");
  row.className = "row";
  row.textContent = item.name;
  var user = document.createElement("span");
  user.textContent = item.subtitle;
  row.appendChild(user);
  return row;
}
var count = document.getElementById("count");
var shown = document.getElementById("shown");
function draw(term) {
  var matches = items.filter(function (item) {
    return term === "" || textsOf(item).some(function (text) { return text.includes(term); });
  });
  count.textContent = matches.length + " itens";
  shown.textContent = "";
  matches.slice(0, 16).forEach(function (item) { shown.appendChild(row(item)); });
}
draw("");
var search = document.getElementById("search");
search.addEventListener("input", function () { draw(search.value.trim().toLowerCase()); });
var rows = document.getElementById("rows");
items.forEach(function (item) { rows.appendChild(row(item)); });
function quiet() { return new Promise(function (resolve) { requestAnimationFrame(function () { setTimeout(resolve, 250); }); }); }
requestAnimationFrame(function () { requestAnimationFrame(async function () {
  var input = window.__tessaryInput;
  var bare = document.getElementById("bare");
  for (var round = 0; round < 7; round++) {
    await quiet();
    await input.press(bare, "5", null, "");
    bare.value = "";
  }
  // The same key into a field a user emptied with BackSpace, as the program's
  // search field is between its keys: the engine repaints more for a field
  // emptied by editing than for one emptied by a script.
  await input.press(bare, "5", null, "warm-");
  await input.press(bare, "BackSpace", null, "warm-");
  for (round = 0; round < 7; round++) {
    await quiet();
    await input.press(bare, "5", null, "erased-");
    await quiet();
    await input.press(bare, "BackSpace", null, "erase-");
  }
  var full = count.textContent;
  for (round = 0; round < 7; round++) {
    await quiet();
    await input.press(search, "5", function () { return count.textContent !== full; }, "filter-");
    await quiet();
    await input.press(search, "BackSpace", function () { return count.textContent === full; }, "clear-");
  }
  await quiet();
  await input.scroll(rows, 90);
  window.webkit.messageHandlers.floor.postMessage("done");
}); });
</script></body></html>)html";

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// The same start phases as the program's probe marks, where the bare window has them.
void mark(const char* phase, long long ns = now_ns()) {
  std::fprintf(stderr, "tessary-bench phase %s %lld\n", phase, ns);
}

void on_frame(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer stay) {
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string_view said(text != nullptr ? text : "");
  if (said == "done") {
    gtk_main_quit();
    return;
  }
  const long long frame_ns = now_ns();
  // "frame {the page's time origin, unix ms}": the navigation's start.
  if (said.starts_with("frame ")) mark("navigation", static_cast<long long>(std::atof(text + 6) * 1e6));
  std::fprintf(stderr, "tessary-bench first-frame %lld\n", frame_ns);
  std::fflush(stderr);
  if (stay == nullptr) gtk_main_quit();
}

gboolean on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("bench_shell_floor: no display\n", stderr);
    return 1;
  }
  mark("gtk");
  const bool stay = argc > 1 && std::string_view(argv[1]) == "--stay";
  const bool input = argc > 1 && std::string_view(argv[1]) == "--input";
  g_unix_signal_add(SIGTERM, on_signal, nullptr);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  mark("context");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_frame),
                   stay || input ? GINT_TO_POINTER(1) : nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (input) tessary::bench::install_input_probe(view);
  webkit_web_view_load_html(view, input ? kInputPage : kPage, "http://localhost/");
  gtk_widget_show_all(window);
  mark("window");
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}
