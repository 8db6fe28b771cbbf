#pragma once
// One connection to the notifications hub, from opening to end: the
// WebSocket (ws, or wss with the server's certificate and name verified),
// the hub handshake, a keep-alive at every tick, a silence limit, and every
// received notice handed to the caller. It never reconnects by itself and
// writes no log line.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "clients/hub_protocol.h"

namespace tessary::clients {

struct HubTimings {
  std::chrono::milliseconds keep_alive{15'000};
  // Nothing received for longer than this, found at a tick, ends the
  // connection (exactly this long still passes).
  std::chrono::milliseconds silence{45'000};
  // Name resolution and TCP connection together.
  std::chrono::milliseconds connect{10'000};
  // The TLS handshake, and separately the WebSocket upgrade.
  std::chrono::milliseconds handshake{10'000};
  // How long a close frame may take to go out before the socket is shut.
  std::chrono::milliseconds close{2'000};
};

struct HubClientOptions {
  HubTimings timings;
  // PEM file of the certificate authorities to trust instead of the
  // system's; empty for the system's. Verification is always on.
  std::string ca_file;
};

// Lets another thread end a connection (or a wait) at once. Thread-safe;
// once stopped it stays stopped.
class HubStop {
 public:
  void stop();
  [[nodiscard]] bool stopped() const;
  // Waits `delay` unless stopped first; false when stopped.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds delay);

 private:
  friend class HubStopHook;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  std::function<void()> waker_;  // set while a connection runs
};

// Returns false to end the connection.
using HubNoticeHandler = std::function<bool(HubNotice)>;
using HubStillCurrent = std::function<bool()>;

// Holds one hub connection; blocks the calling thread until it ends.
// Success: the server closed, the receiving side ended, a callback said
// stop or `stop` was signalled (a close frame is sent then). Failure: a
// text saying why ("endereço do hub inválido", "ticket do hub inválido",
// a time-out while opening, "o hub de notificações parou de responder",
// or the WebSocket client's error).
[[nodiscard]] std::expected<void, std::string> run_hub(std::string_view hub_url, std::string_view ticket,
                                                       const HubNoticeHandler& on_notice,
                                                       const HubStillCurrent& still_current,
                                                       const HubClientOptions& options = {}, HubStop* stop = nullptr);

}  // namespace tessary::clients
