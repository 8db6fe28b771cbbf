#include "app/shell/page_bridge.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "app/app_identity.h"
#include "app/bridge/bridge_protocol.h"
#include "app/bridge/command_acl.h"
#include "app/logging/logging.h"
#include "app/navigation_policy.h"
#include "app/shell/dialogs.h"
#include "app/shell/page_responder.h"
#include "app/shell/page_scripts.h"
#include "app/shell/shell.h"
#include "store/models/item_text.h"

namespace tessary::app {
namespace {

// The private script world of the program's end of the bridge: no page script
// runs in it, and only the top frame gets a script in it.
constexpr const char* kBridgeWorld = "tessary-bridge";

// Tells the program once the interface has drawn its first frame: the
// second animation frame after the page marks itself started runs once the
// frame that shows it was produced.
constexpr const char* kFirstFrameChannel = "tessaryFirstFrame";
constexpr const char* kFirstFrameScript =
    "(() => { const started = () => document.querySelector('[data-started=\"true\"]') !== null; "
    "const drawn = () => requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.tessaryFirstFrame.postMessage(''))); "
    "if (started()) return drawn(); const seen = new MutationObserver(() => { if (started()) { seen.disconnect(); "
    "drawn(); } }); seen.observe(document.documentElement, { subtree: true, childList: true, attributes: true, "
    "attributeFilter: ['data-started'] }); })();";

// Once the main loop has nothing more urgent: the frame's drawing in the
// window and the page's calls come first.
void on_first_frame(WebKitUserContentManager*, JSCValue*, gpointer shell) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        static_cast<Shell*>(data)->first_frame_done();
        return G_SOURCE_REMOVE;
      },
      shell, nullptr);
}

std::string bridge_world_source(const std::string& token) {
  std::string src(kBridgeWorldScript);
  const std::string marker = "@TOKEN@";
  if (const auto at = src.find(marker); at != std::string::npos) src.replace(at, marker.size(), token);
  return src;
}

// A posted call: the bytes of its text (bridge_world.js), parsed. WebKit's
// end of the channel keeps what it received in its own script context until
// it drops that context, seconds later, and this may be a master password.
// So the bytes come as an array of numbers, no text anywhere; the numbers
// are copied into memory of the program's own, which the context sees as a
// byte array, and zeroed; the bytes are parsed there and wiped at once. A
// message of any other kind is no call.
constexpr const char* kTakeBytes =
    "(function (numbers, bytes) { new Uint8Array(bytes).set(numbers); numbers.fill(0); })";

std::expected<BridgeRequest, std::string> read_call(JSCValue* value) {
  if (!jsc_value_is_array(value)) return parse_bridge_message("");
  g_autoptr(JSCValue) count = jsc_value_object_get_property(value, "length");
  const auto length = static_cast<gsize>(jsc_value_to_double(count));
  if (length == 0) return parse_bridge_message("");
  // Freed by the engine when it lets the byte array go: by then only zeros.
  auto* bytes = static_cast<char*>(g_try_malloc(length));
  if (bytes == nullptr) return parse_bridge_message("");
  JSCContext* context = jsc_value_get_context(value);
  g_autoptr(JSCValue) buffer = jsc_value_new_array_buffer(context, bytes, length, g_free, nullptr);
  g_autoptr(JSCValue) take = jsc_context_evaluate(context, kTakeBytes, -1);
  g_autoptr(JSCValue) done = jsc_value_function_call(take, JSC_TYPE_VALUE, value, JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
  auto call = parse_bridge_message(std::string_view(bytes, length));
  OPENSSL_cleanse(bytes, length);
  return call;
}

// A parsed call; arguments no command took (a refused call, a shell
// command's) may hold passwords too.
struct ParsedCall {
  std::expected<BridgeRequest, std::string> request;
  ~ParsedCall() {
    if (request) store::wipe_texts(request->args);
  }
};

// The engine's words for a failure of the page's bridge, as the log keeps
// them: up to the first quote, where the engine starts citing the input (a
// reply's text, which can hold an item's secrets), and one line of at most
// 200 bytes.
std::string bridge_fault_cause(const nlohmann::json& args) {
  const auto found = args.is_object() ? args.find("text") : args.end();
  if (found == args.end() || !found->is_string()) return "?";
  std::string cause = found->get<std::string>();
  cause.resize(std::min<std::size_t>({cause.find_first_of("\"'`\n\r"), cause.size(), 200}));
  return cause;
}

}  // namespace

void add_user_script(WebKitUserContentManager* manager, std::string_view source, WebKitUserContentInjectedFrames frames,
                     WebKitUserScriptInjectionTime when, bool asset_origin_only, const char* world) {
  const std::string allow = std::string(kAssetOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  const std::string text(source);
  const char* const* allowed = asset_origin_only ? allow_list : nullptr;
  WebKitUserScript* script = world != nullptr
                                 ? webkit_user_script_new_for_world(text.c_str(), frames, when, world, allowed, nullptr)
                                 : webkit_user_script_new(text.c_str(), frames, when, allowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

PageBridge::PageBridge(Shell& shell, PageAnswers& answers, std::string window_label, std::string token)
    : shell_(shell), answers_(answers), label_(std::move(window_label)), token_(std::move(token)) {}

void PageBridge::attach(WebKitWebView* view) {
  view_ = view;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // WebKitGTK 4.1 tells the handler nothing about the sending frame, and a
  // channel of the page's world exists in every frame. Registered in the
  // private world instead, the channel is reachable only by the script below,
  // which goes into the top frame alone.
  g_signal_connect(manager, "script-message-with-reply-received::tessary", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tessary", kBridgeWorld);
  add_user_script(manager, bridge_world_source(token_), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, true, kBridgeWorld);
  add_user_script(manager, kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, true);
  const std::string first_frame_signal = std::string("script-message-received::") + kFirstFrameChannel;
  g_signal_connect(manager, first_frame_signal.c_str(), G_CALLBACK(on_first_frame), &shell_);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kFirstFrameChannel, kBridgeWorld);
  add_user_script(manager, kFirstFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, true, kBridgeWorld);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
  static_cast<PageBridge*>(self)->handle(value, reply);
  return TRUE;
}

void PageBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
  ParsedCall call_text{read_call(value)};
  auto& parsed = call_text.request;
  auto responder =
      make_page_responder(PageReplyTo{g_main_context_default(), jsc_value_get_context(value), reply, &answers_, view_},
                          parsed ? parsed->command : std::string("?"));
  if (!parsed) {
    responder->reject(parsed.error());
    return;
  }
  // Only the top frame of the embedded interface holds the token, and the
  // window never leaves that origin; anything else is refused outright.
  const char* uri = webkit_web_view_get_uri(view_);
  const bool trusted = parsed->token == token_ && uri != nullptr && is_embedded_origin(uri);
  const auto origin = trusted ? CallOrigin::embedded_page : CallOrigin::other;
  switch (admit_command(parsed->command, label_, origin, shell_.manifest().grants)) {
    case Admission::refused:
      if (!trusted) log_target(kLogTarget)->warn("chamada recusada de origem não confiável: {}", parsed->command);
      responder->reject(not_allowed_text(parsed->command));
      return;
    case Admission::shell_command: handle_shell_command(parsed->command, parsed->args, std::move(responder)); return;
    case Admission::program_command: {
      CommandCall call{parsed->command, std::move(parsed->args), label_,
                       shell_.probe().timed(std::move(responder), parsed->command), parsed->bytes_payload};
      if (!shell_.probe().dispatch(call) && !shell_.dispatcher().dispatch(call)) {
        call.responder->reject(not_found_text(call.name));
      }
      store::wipe_texts(call.args);
      return;
    }
  }
}

void PageBridge::handle_shell_command(const std::string& command, const nlohmann::json& args,
                                      std::unique_ptr<CallResponder> responder) {
  if (command == "plugin:event|listen") {
    auto a = parse_listen_args(args);
    if (!a) return responder->reject(a.error());
    const auto id = listeners_.add(std::move(a->event), std::move(a->window_label), a->handler);
    return responder->resolve(std::to_string(id));
  }
  if (command == "plugin:log|bridge_fault") {
    log_target(kLogTarget)->warn("a ponte da página falhou: {}", bridge_fault_cause(args));
    return responder->resolve("null");
  }
  if (command == "plugin:event|unlisten") {
    auto a = parse_unlisten_args(args);
    if (!a) return responder->reject(a.error());
    listeners_.remove(a->event, a->event_id);
    return responder->resolve("null");
  }
  const bool open = command == "plugin:dialog|open";
  auto options = parse_dialog_options(args, command);
  if (!options) return responder->reject(options.error());
  auto* dialogs = shell_.plugin<DialogPlugin>();
  GtkWindow* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view_)));
  if (open) dialogs->open(*options, parent, std::move(responder));
  else dialogs->save(*options, parent, std::move(responder));
}

void PageBridge::deliver(const std::string& event, const std::string& payload,
                         const std::optional<std::string>& addressed_to) {
  const auto handlers = listeners_.handlers_for(event, addressed_to);
  if (handlers.empty()) return;
  const auto id = next_event_id_++;
  for (const auto handler : handlers) {
    const auto script = event_delivery_script(handler, event, id, payload);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

}  // namespace tessary::app
