#pragma once
// The loopback listener a single sign-on waits on: the browser comes back
// from the identity provider to http://127.0.0.1:PORT/sso-callback with a
// form post carrying the one-time code. Only that callback, with this
// login's state and addressed to this listener's own host and port, ends
// the wait; anything else the browser (or another page) sends is answered
// and ignored, so a favicon fetch or a stray post cannot end the login.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::clients {

// Why the browser step of a single sign-on gave no code.
struct SsoError {
  enum class Kind : std::uint8_t {
    Timeout,        // no callback in time
    Provider,       // the identity provider refused; `text` says why
    StateMismatch,  // kept for callers that report it; the listener never ends on it
    CodeInAddress,  // the login came back in the query string
    Listener,       // the loopback listener failed; `text` is the system's cause in Portuguese
    Cancelled,      // the caller stopped the wait
    BadAddress,     // the authorize address is not one the browser may be sent to
  };
  Kind kind = Kind::Timeout;
  std::string text;

  // The user's message for the kind.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const SsoError&, const SsoError&) = default;
};

// What a callback ends the wait with: the authorization code or the reason.
using SsoOutcome = std::expected<std::string, SsoError>;

constexpr std::string_view kSsoCallbackPath = "/sso-callback";

// One request as the listener read it.
struct CallbackRequest {
  std::string method;
  std::string path;   // the target up to the first "?"
  std::string query;  // after it; empty without one
  std::optional<std::string> host;
  std::optional<std::string> content_type;  // lower-cased
  std::string body;
};

// What to answer and whether the answer ends the wait.
struct CallbackDecision {
  std::string status;  // the text after "HTTP/1.1 "
  std::string body;
  std::optional<SsoOutcome> outcome;
};

// Decides on one request. `expected_host` is "127.0.0.1:PORT"; the state is
// compared in constant time.
[[nodiscard]] CallbackDecision decide_sso_callback(const CallbackRequest& request, std::string_view expected_state,
                                                   std::string_view expected_host);

// The decoded (name, value) pairs of a form text in order; none when a
// decoded name repeats.
[[nodiscard]] std::optional<std::vector<std::pair<std::string, std::string>>> parse_form(std::string_view text);
// "+" is a space, "%XX" a byte, a lone "%" stays; invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::string decode_form_component(std::string_view text);
[[nodiscard]] bool is_form_content_type(std::string_view value);
// Without control characters, at most 300 characters, trimmed.
[[nodiscard]] std::string clean_provider_text(std::string_view text);
[[nodiscard]] std::string callback_page(std::string_view heading, std::string_view paragraph);

// How a wait is bounded. `now` is the clock the time-out is measured on
// (tests move it by hand); `cancelled` is asked every `cancel_check`.
struct SsoWaitOptions {
  using time_point = std::chrono::steady_clock::time_point;
  std::function<time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // The timer of that clock: calls `wake` (any thread, at most once) once
  // `now()` has reached `when`, at once when it already has. Empty, or
  // false, for a clock whose time passes as the steady clock's does: the
  // wait then sets a steady timer for the time left.
  std::function<bool(time_point when, std::function<void()> wake)> wake_at;
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(300);
  std::function<bool()> cancelled;
  std::chrono::steady_clock::duration cancel_check = std::chrono::milliseconds(250);
  std::chrono::steady_clock::duration read_limit = std::chrono::seconds(10);  // per connection, real time
  std::size_t max_connections = 16;
};

// A TCP listener on 127.0.0.1 with a port of the system's choosing, used for
// one login and closed when the wait returns.
class SsoListener {
 public:
  [[nodiscard]] static std::expected<SsoListener, SsoError> bind();
  SsoListener(SsoListener&&) noexcept;
  SsoListener& operator=(SsoListener&&) noexcept;
  ~SsoListener();

  [[nodiscard]] std::uint16_t port() const;

  // Serves connections (each with its own time limit) until the callback of
  // `expected_state` comes, the wait is cancelled or times out, or accepting
  // fails. The listener is closed when it returns; requests still being read
  // are dropped.
  [[nodiscard]] SsoOutcome wait(std::string expected_state, const SsoWaitOptions& options);

 private:
  struct Impl;
  explicit SsoListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::clients
