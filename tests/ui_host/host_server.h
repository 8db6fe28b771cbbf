#pragma once
// The test host's loopback server: the page's assets under the production
// policy (its connect-src narrowed to this origin), command calls on
// POST /call and events on the WebSocket /events. Every request passes the
// checks of request_checks.h first; one I/O thread serves everything.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "app/assets/asset_table.h"
#include "app/bridge/bridge_protocol.h"
#include "app/bridge/command_call.h"
#include "tests/ui_host/request_checks.h"

namespace tessary::test_host {

// Where the server hands the page's calls and page loads.
class CallRouter {
 public:
  virtual ~CallRouter() = default;
  // One admitted call; answered once through `responder`, from any thread.
  virtual void call(app::BridgeRequest request, std::unique_ptr<app::CallResponder> responder) = 0;
  // The page document was served again: the previous page is gone.
  virtual void page_loaded() {}
};

class HostServer {
 public:
  // Binds 127.0.0.1 on an ephemeral port at once; `run` serves.
  HostServer(const app::AssetTable& assets, std::string_view production_policy, std::string token, CallRouter& router);
  ~HostServer();
  HostServer(const HostServer&) = delete;
  HostServer& operator=(const HostServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::string url() const;  // "http://127.0.0.1:{port}/"

  // Serves on a thread of its own until `stop`.
  void start();
  void stop();

  // Sends one text message to every open event socket; any thread.
  void broadcast(std::string text);

  struct Impl;  // the sessions of host_server.cpp reach it

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tessary::test_host
