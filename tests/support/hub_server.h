#pragma once
// A notifications-hub double: a WebSocket server on 127.0.0.1 with an
// ephemeral port, over TLS with the test CA (or plain), inside the test
// process. Scripted from the test: accept, refuse or never answer the
// opening, send frames to the newest connection, close or drop it, or stay
// silent (the default: nothing is sent unless asked). Records the opening
// requests and every text the client sent. Requests that are not a
// WebSocket opening go to one HTTP handler (the ticket and sync calls of a
// test that points a profile at this double). Thread-safe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/account_server.h"

namespace tessary::test {

enum class HubUpgrade : std::uint8_t {
  Accept,  // the WebSocket opens
  Refuse,  // the opening is answered with an HTTP error status
  Mute,    // the TCP connection is accepted and never answered (no TLS, no HTTP)
  Stall,   // the opening request is read and never answered (other requests still are)
};

struct HubServerOptions {
  bool tls = true;
};

class HubServer {
 public:
  explicit HubServer(HubServerOptions options = {});
  ~HubServer();
  HubServer(const HubServer&) = delete;
  HubServer& operator=(const HubServer&) = delete;

  // "https://127.0.0.1:PORT" (or "http://..."), no trailing '/'.
  [[nodiscard]] std::string base_url() const;
  // "wss://127.0.0.1:PORT/notifications/hub" (or "ws://...").
  [[nodiscard]] std::string hub_url() const;
  [[nodiscard]] std::string ca_file() const;

  // How later openings are met; `status` is the refusal's HTTP status.
  void set_upgrade(HubUpgrade mode, unsigned status = 503);
  // Answers every request that is not a WebSocket opening (418 without one).
  void on_http(Handler handler);
  [[nodiscard]] std::vector<RecordedRequest> http_requests() const;

  // Opening requests in arrival order (refused ones too).
  [[nodiscard]] std::vector<RecordedRequest> upgrades() const;
  // WebSocket connections opened so far.
  [[nodiscard]] std::size_t connection_count() const;
  [[nodiscard]] std::size_t tcp_connection_count() const;
  [[nodiscard]] bool wait_for_connections(std::size_t count,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  [[nodiscard]] bool wait_for_tcp_connections(std::size_t count,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // To the newest connection, in the order asked.
  void send_text(std::string text);
  void send_binary(std::string bytes);
  void send_ping();
  void close_connection();  // a close frame
  void drop_connection();   // the TCP connection shut without a close frame

  // Texts the newest connection received, in order.
  [[nodiscard]] std::vector<std::string> received() const;
  [[nodiscard]] bool wait_for_received(std::size_t count,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Whether the newest connection has ended, and whether the client sent a close frame on it.
  [[nodiscard]] bool wait_for_end(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  [[nodiscard]] bool client_closed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::test
