/*
 * Times the first frame and the page bridge from inside the page. install_bench_probe injects a
 * script that carries the mode; the script waits for the mounted interface and posts JSON steps to
 * the "tessaryBench" handler, where on_message prints them to stderr and, depending on the mode,
 * asks the shell to exit. The mode is read from the environment, and an unset or empty variable
 * means off.
 */
#include "app/shell/bench_probe.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/shell/page_bridge.h"
#include "app/shell/shell.h"

namespace tessary::app {
namespace {

// Waits for the mounted interface, then for two animation frames: the
// second callback runs once the frame showing the interface was produced.
constexpr std::string_view kProbe = R"js(
(function () {
  "use strict";
  var port = window.webkit.messageHandlers.tessaryBench;
  var mode = "@MODE@";
  function afterPaint(done) {
    requestAnimationFrame(function () { requestAnimationFrame(done); });
  }
  function whenMounted(done) {
    if (document.querySelector('[data-started="true"]')) return done();
    var seen = new MutationObserver(function () {
      if (document.querySelector('[data-started="true"]')) { seen.disconnect(); done(); }
    });
    seen.observe(document.documentElement, { subtree: true, childList: true, attributes: true });
  }
  async function roundTrips(command, args) {
    var bridge = window.__TESSARY__;
    var batches = [];
    for (var b = 0; b < 21; b++) {
      var start = performance.now();
      for (var i = 0; i < 50; i++) {
        try { await bridge.invoke(command, args); } catch (e) { /* an answer all the same */ }
      }
      if (b > 0) batches.push((performance.now() - start) * 1000 / 50);  // the first batch warms up
    }
    batches.sort(function (x, y) { return x - y; });
    return batches[batches.length >> 1];
  }
  whenMounted(function () {
    afterPaint(async function () {
      port.postMessage(JSON.stringify({ step: "first-frame" }));
      if (mode !== "bridge") return;
      var unlisten = await roundTrips("plugin:event|unlisten", { event: "tessary-bench", eventId: 1 });
      var command = await roundTrips("app_status", {});
      port.postMessage(JSON.stringify({ step: "bridge", results: { "plugin:event|unlisten": unlisten, "app_status": command } }));
    });
  });
})();
)js";

std::string bench_mode() {
  const char* value = std::getenv("TESSARY_BENCH");
  return value != nullptr ? value : "";
}

// Wall-clock time since the Unix epoch, so another process can compare it with its own reading: 5
// s and 7 ns give 5000000007.
long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const auto report = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  // With exceptions off, malformed text parses to a discarded value, which is not an object and is
  // ignored here.
  if (!report.is_object()) return;
  const auto step = report.value("step", "");
  if (step == "first-frame") {
    std::fprintf(stderr, "tessary-bench first-frame %lld\n", now_ns());
    // In the "bridge" mode the program must live on, as the round trips start after this message.
    if (bench_mode() == "first-frame") shell->request_exit(0);
  } else if (step == "bridge") {
    // Values are microseconds per call: the script times 21 batches of 50, drops the first and
    // takes element 10 of the 20 sorted ones. A batch of 10 ms counts as 10 * 1000 / 50 = 200.
    for (const auto& [command, us] : report["results"].items()) {
      std::fprintf(stderr, "tessary-bench bridge %s %.1f\n", command.c_str(), us.get<double>());
    }
    shell->request_exit(0);
  }
  std::fflush(stderr);
}

}  // namespace

bool bench_requested() { return !bench_mode().empty(); }

void install_bench_probe(Shell& shell, WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(manager, "script-message-received::tessaryBench", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler(manager, "tessaryBench");
  std::string source(kProbe);
  // The marker must stay in kProbe: without it find gives npos and replace throws.
  source.replace(source.find("@MODE@"), 6, bench_mode());
  add_user_script(manager, source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                  true);
}

}  // namespace tessary::app
