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
  std::string text;  // the reply as the bridge script reads it (bridge_protocol.h)
  PageAnswers* answers;
  WebKitWebView* view;
};

// The reply goes to the engine as bytes it reads in place:
// jsc_value_new_string measures the C text and converts all of it to UTF-16
// before it keeps an 8-bit copy, a pass and a buffer twice the text's size
// for nothing when the text is plain ASCII JSON.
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
  if (d->answers != nullptr) d->text = d->answers->reply_for(d->view, std::move(d->text));
  g_autoptr(JSCValue) value = text_value(d->js, d->text);
  webkit_script_message_reply_return_value(d->reply, value);
  return G_SOURCE_REMOVE;
}

void release(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  webkit_script_message_reply_unref(d->reply);
  g_object_unref(d->js);
  crypto::wipe(d->text);  // an answer never delivered
  delete d;
}

class PageResponder final : public CallResponder {
 public:
  PageResponder(PageReplyTo to, std::string command)
      : to_{g_main_context_ref(to.context), JSC_CONTEXT(g_object_ref(to.js)), webkit_script_message_reply_ref(to.reply),
            to.answers, to.view},
        command_(std::move(command)) {}

  ~PageResponder() override {
    if (!answered_.load()) {
      reject(fmt::format("Command {} ended without an answer", command_));
    }
    g_main_context_unref(to_.context);
  }

  // The answer itself is the reply: moved, never copied into an envelope.
  void resolve(std::string json_text) override { send(std::move(json_text), to_.answers); }
  void reject(nlohmann::json error) override { send(reject_reply(error), nullptr); }

 private:
  void send(std::string text, PageAnswers* answers) {
    if (answered_.exchange(true)) {
      crypto::wipe(text);
      return;
    }
    auto* d = new Delivery{to_.js, to_.reply, std::move(text), answers, to_.view};
    g_main_context_invoke_full(to_.context, G_PRIORITY_DEFAULT, deliver, d, release);
  }

  PageReplyTo to_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::unique_ptr<CallResponder> make_page_responder(PageReplyTo to, std::string command) {
  return std::make_unique<PageResponder>(to, std::move(command));
}

}  // namespace tessary::app
