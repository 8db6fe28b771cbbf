#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "app/bridge/event_listeners.h"
#include "app/shell/page_answers.h"

namespace tessary::app {

class Shell;

// Adds a user script to `manager`: in the page's world unless `world` names a
// private one, and only in documents of the embedded interface's origin when
// `asset_origin_only`.
void add_user_script(WebKitUserContentManager* manager, std::string_view source, WebKitUserContentInjectedFrames frames,
                     WebKitUserScriptInjectionTime when, bool asset_origin_only, const char* world = nullptr);

// The page side of one window: receives the page's calls through the
// "tessary" script-message channel, admits them, answers the shell's own
// calls (events, dialogs) and hands the rest to the command dispatcher;
// delivers events back into the page. Lives on the main thread.
class PageBridge {
 public:
  PageBridge(Shell& shell, PageAnswers& answers, std::string window_label, std::string token);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Registers the channel and the bridge script with the view's content manager.
  void attach(WebKitWebView* view);
  // Runs the page's handlers of `event` (main thread only).
  void deliver(const std::string& event, const std::string& payload_json,
               const std::optional<std::string>& addressed_to);
  // Forgets every listener: the page they were for is gone.
  void reset() { listeners_.clear(); }
  const std::string& window_label() const { return label_; }
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_shell_command(const std::string& command, const nlohmann::json& args,
                            std::unique_ptr<class CallResponder> responder);

  Shell& shell_;
  PageAnswers& answers_;
  std::string label_;
  std::string token_;
  WebKitWebView* view_ = nullptr;
  EventListeners listeners_;
  std::uint32_t next_event_id_ = 1;
};

}  // namespace tessary::app
