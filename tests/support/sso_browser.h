#pragma once
// The other two parties of a single sign-on, for tests: the account server's
// authorize and token endpoints scripted on the account-server double, and a
// browser that follows the authorize address the program opens and posts
// the code back to the program's loopback callback. Stray requests to that
// callback can be sent first.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/account_server.h"

namespace tessary::test {

// One raw HTTP/1.1 exchange with 127.0.0.1.
struct HttpExchange {
  bool answered = false;  // a status line came back
  int status = 0;
  std::string head;
  std::string body;
};
[[nodiscard]] HttpExchange raw_http(std::uint16_t port, std::string_view request_bytes);
// A request with a Host header and, for a body, Content-Type and Content-Length.
[[nodiscard]] HttpExchange loopback_request(std::uint16_t port, std::string_view method, std::string_view target,
                                            std::string_view host, std::string_view body = {},
                                            std::string_view content_type = "application/x-www-form-urlencoded");

// The query of an authorize address, decoded.
struct AuthorizeQuery {
  std::string base;  // scheme, host and port
  std::string path;
  std::map<std::string, std::string> params;
  std::string redirect_uri;
  std::string state;
  std::uint16_t callback_port = 0;
  [[nodiscard]] std::string param(const std::string& name) const;
};
[[nodiscard]] std::optional<AuthorizeQuery> parse_authorize(std::string_view address);

// "a=b&c=d" form text decoded ("+" is a space).
[[nodiscard]] std::map<std::string, std::string> decode_form(std::string_view body);
[[nodiscard]] std::string form_escape(std::string_view text);

// Scripts GET /sso/authorize (hands out a fresh code for the request's
// challenge, as JSON {"code", "state", "redirect_uri"}, or the error the
// test set) and POST /identity/connect/token (the authorization-code grant:
// the code, its redirect address, client and the verifier whose SHA-256 is
// the challenge must all match; then `token_answer`, else 400 invalid_grant).
class SsoIdentityScript {
 public:
  SsoIdentityScript(AccountServer& server, nlohmann::json token_answer);
  void set_token_answer(nlohmann::json answer);
  // The identity provider refuses: the callback gets error and description.
  void refuse(std::string error, std::string description);
  [[nodiscard]] int codes_redeemed() const;

 private:
  struct Issued {
    std::string challenge;
    std::string redirect_uri;
    bool used = false;
  };
  mutable std::mutex mutex_;
  nlohmann::json token_answer_;
  std::optional<std::pair<std::string, std::string>> refusal_;
  std::map<std::string, Issued> issued_;
  int next_code_ = 0;
  int redeemed_ = 0;
};

// The browser. `opener()` is what the program's opener is replaced with:
// it records the address and follows it on a thread of its own.
class SsoBrowser {
 public:
  using Step = std::function<void(const AuthorizeQuery&)>;
  SsoBrowser() = default;
  ~SsoBrowser();
  SsoBrowser(const SsoBrowser&) = delete;
  SsoBrowser& operator=(const SsoBrowser&) = delete;

  [[nodiscard]] std::function<std::expected<void, std::string>(const std::string&)> opener();
  // Runs once the address is parsed, before the authorize page is asked
  // (stray requests, moving a clock, locking the vault).
  void before_callback(Step step) { before_ = std::move(step); }
  // Whether to follow the address to the authorize page and post its code.
  void follow(bool yes) { follow_ = yes; }
  // Makes the opener fail with `text`.
  void fail_with(std::string text) { failure_ = std::move(text); }
  // Waits for the thread following the last address.
  void join();

  [[nodiscard]] std::vector<std::string> opened() const;
  [[nodiscard]] HttpExchange callback_answer() const;

 private:
  void run(const std::string& address);

  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  HttpExchange callback_;
  Step before_;
  bool follow_ = true;
  std::optional<std::string> failure_;
  std::vector<std::thread> threads_;
};

}  // namespace tessary::test
