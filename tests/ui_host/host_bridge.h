#pragma once
// The test host's side of the page bridge: admits calls as the shell does
// (the same grants and command table), answers the shell's own calls (event
// subscriptions, dialogs) and the test-only commands, and is the state's
// desktop: events go out over the event socket, the clipboard is in memory,
// dialogs are answered from a queue the test fills, nothing opens for real.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bridge/command_call.h"
#include "app/bridge/event_listeners.h"
#include "app/platform/clipboard.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "tests/ui_host/host_server.h"
#include "tests/ui_host/update_double.h"

namespace tessary::test {
class AccountServer;
}

namespace tessary::test_host {

// The clipboard of the host: one text in memory.
class MemoryClipboard final : public app::platform::Clipboard {
 public:
  [[nodiscard]] std::expected<void, std::string> offer_secret(crypto::SecretText text) override;
  void clear_if_holds(const app::platform::ClipboardDigest& digest) override;
  [[nodiscard]] std::optional<std::string> read() const;

 private:
  mutable std::mutex mutex_;
  std::optional<crypto::SecretText> text_;
};

class HostBridge final : public CallRouter, public app::AppHost {
 public:
  explicit HostBridge(app::CommandDispatcher& dispatcher) : dispatcher_(dispatcher) {}

  // Where events go out; set before the server starts.
  void send_events_to(HostServer* server) { server_ = server; }
  // The in-process account-server double the test scripts; null without one.
  void use_account_double(test::AccountServer* server) { account_double_ = server; }
  // The state the release double points its updater at; set once it exists.
  void use_state(app::AppState* state) { state_ = state; }

  // CallRouter
  void call(app::BridgeRequest request, std::unique_ptr<app::CallResponder> responder) override;
  void page_loaded() override;

  // AppHost
  void emit(std::string_view event, std::string_view payload_json) override;
  app::platform::Clipboard& clipboard() override { return clipboard_; }
  [[nodiscard]] std::expected<void, std::string> open_url(const std::string& url) override;
  [[nodiscard]] bool starts_with_session() override;
  [[nodiscard]] std::expected<void, std::string> set_starts_with_session(bool enabled) override;
  void restart_application() override;
  void quit_application() override;
  // As the shell ends the page's web process and loads the page afresh:
  // nothing more reaches the page, whose transport then reloads it.
  void end_page() override;

  // The event socket's message for one delivery to a page-side handler.
  [[nodiscard]] static std::string event_message(std::uint32_t handler, std::string_view event, std::uint32_t id,
                                                 std::string_view payload_json);

 private:
  struct QueuedDialog {
    bool save = false;
    nlohmann::json answer;  // null, a path or a list of paths
  };

  void shell_command(const app::BridgeRequest& request, app::CallResponder& responder);
  void dialog(const app::BridgeRequest& request, app::CallResponder& responder);
  // False when `request` is no test command. test_account_keys {email, password,
  // iterations} answers the keys of a token answer for that account, and its
  // public key ("PublicKey").
  bool test_command(const app::BridgeRequest& request, app::CallResponder& responder);
  void account_double_command(const app::BridgeRequest& request, app::CallResponder& responder);
  // test_update_offer {version, package, notes?, signedText?}: the release double
  // offers that release; test_update_record: what it installed and the restarts.
  void update_double_command(const app::BridgeRequest& request, app::CallResponder& responder);

  app::CommandDispatcher& dispatcher_;
  HostServer* server_ = nullptr;
  test::AccountServer* account_double_ = nullptr;
  app::AppState* state_ = nullptr;
  std::unique_ptr<UpdateDouble> update_double_;
  int restarts_ = 0;
  int quits_ = 0;
  MemoryClipboard clipboard_;
  std::mutex mutex_;
  app::EventListeners listeners_;
  std::uint32_t next_event_id_ = 1;
  std::deque<QueuedDialog> dialogs_;
  nlohmann::json dialogs_shown_ = nlohmann::json::array();
  std::vector<std::string> opened_urls_;
};

}  // namespace tessary::test_host
