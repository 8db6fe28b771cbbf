#include "app/shell/self_test.h"

#include <string>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "app/app_identity.h"
#include "app/logging/logging.h"
#include "app/shell/page_bridge.h"
#include "app/shell/page_scripts.h"
#include "app/shell/shell.h"

namespace tessary::app {
namespace {

// A lock ends the page and loads it again, and the check with it: each load
// asks, with its "start" step, how many loads ran before it in this program.
struct SelfTestRun {
  Shell* shell;
  int starts = 0;
};

gboolean on_report(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* run = static_cast<SelfTestRun*>(data);
  auto* shell = run->shell;
  g_autofree char* text = jsc_value_to_string(value);
  const auto report = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  log_target("tessary_desktop_lib::self_test")->info("self-test: {}", text != nullptr ? text : "");
  if (report.is_object() && report.value("step", "") == "emit-request") {
    // Emitted from a worker, as commands and tasks do, to exercise the hop back.
    boost::asio::post(shell->runtime().executor(), [shell] { shell->emit("tessary-self-test", R"({"ping":1})"); });
  }
  const bool start = report.is_object() && report.value("step", "") == "start";
  g_autoptr(JSCValue) answer = start ? jsc_value_new_number(jsc_value_get_context(value), run->starts++)
                                     : jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  return TRUE;
}

}  // namespace

void install_self_test(Shell& shell, WebKitWebView* view, std::string_view scenario) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect_data(
      manager, "script-message-with-reply-received::tessarySelfTest", G_CALLBACK(on_report), new SelfTestRun{&shell},
      [](gpointer p, GClosure*) { delete static_cast<SelfTestRun*>(p); }, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tessarySelfTest", nullptr);
  std::string source(kSelfTestScript);
  const std::string_view marker = "@SCENARIO@";
  if (const auto at = source.find(marker); at != std::string::npos) source.replace(at, marker.size(), scenario);
  add_user_script(manager, source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                  true);
  // The frame probe goes into every subframe, srcdoc documents included, which
  // the asset origin's pattern would not match.
  add_user_script(manager, kSelfTestFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, false);
  log_target("tessary_desktop_lib::self_test")->info("self-test: enabled ({})", scenario);
}

}  // namespace tessary::app
