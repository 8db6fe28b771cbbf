#include "app/shell/page_responder.h"

#include <atomic>
#include <string>

#include <fmt/format.h>

#include "app/bridge/bridge_protocol.h"
#include "crypto/wipe.h"

namespace tessary::app {
namespace {

// Everything that must be used and released on the main context.
struct Delivery {
  JSCContext* js;
  WebKitScriptMessageReply* reply;
  std::string envelope;
};

// The envelope (a listing's is megabytes) goes to the engine as bytes it
// reads in place: jsc_value_new_string measures the C text and converts all
// of it to UTF-16 before it keeps an 8-bit copy, a pass and a buffer twice
// the text's size for nothing when the text is plain ASCII JSON.
JSCValue* text_value(JSCContext* js, std::string& text) {
  auto* owned = new std::string(std::move(text));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) {
        // An answer can carry an item's secrets: the engine keeps its own copy.
        auto* text = static_cast<std::string*>(p);
        crypto::wipe(*text);
        delete text;
      },
      owned);
  return jsc_value_new_string_from_bytes(js, bytes);
}

gboolean deliver(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  g_autoptr(JSCValue) value = text_value(d->js, d->envelope);
  webkit_script_message_reply_return_value(d->reply, value);
  return G_SOURCE_REMOVE;
}

void release(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  webkit_script_message_reply_unref(d->reply);
  g_object_unref(d->js);
  crypto::wipe(d->envelope);  // an answer never delivered
  delete d;
}

class PageResponder final : public CallResponder {
 public:
  PageResponder(GMainContext* context, JSCContext* js, WebKitScriptMessageReply* reply, std::string command)
      : context_(g_main_context_ref(context)),
        js_(JSC_CONTEXT(g_object_ref(js))),
        reply_(webkit_script_message_reply_ref(reply)),
        command_(std::move(command)) {}

  ~PageResponder() override {
    if (!answered_.load()) {
      reject(fmt::format("Command {} ended without an answer", command_));
    }
    g_main_context_unref(context_);
  }

  void resolve(std::string json_text) override { send(resolve_envelope(json_text)); }
  void reject(nlohmann::json error) override { send(reject_envelope(error)); }

 private:
  void send(std::string envelope) {
    if (answered_.exchange(true)) return;
    auto* d = new Delivery{js_, reply_, std::move(envelope)};
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, deliver, d, release);
  }

  GMainContext* context_;
  JSCContext* js_;
  WebKitScriptMessageReply* reply_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::unique_ptr<CallResponder> make_page_responder(GMainContext* context, JSCContext* js,
                                                   WebKitScriptMessageReply* reply, std::string command) {
  return std::make_unique<PageResponder>(context, js, reply, std::move(command));
}

}  // namespace tessary::app
