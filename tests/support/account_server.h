#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessary::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the double received it.
struct RecordedRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent
  std::string path;    // target before '?'
  std::string query;   // target after '?', empty without one
  HeaderList headers;  // in arrival order, names as sent
  std::string body;

  // First value of a header, names compared without regard to ASCII case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const { return header(name).has_value(); }
};

// What the double answers to one request.
struct Reply {
  unsigned status = 200;
  HeaderList headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
  bool drop = false;                   // close the connection instead of answering
  bool chunked = false;                // send the body with chunked transfer coding
  std::optional<std::string> raw;      // bytes written as the whole answer, then close
  // A chunked body that never ends: chunks of `body` (64 KiB of 'x' when
  // empty) until the client goes away.
  bool endless = false;

  static Reply json(unsigned status, const nlohmann::json& body);
  static Reply text(unsigned status, std::string body, std::string content_type = "text/plain");
  static Reply empty(unsigned status);
  static Reply dropped();
  static Reply endless_chunked();
};

using Handler = std::function<Reply(const RecordedRequest&)>;

struct AccountServerOptions {
  bool tls = true;                            // HTTPS with the test CA; false gives plain http
  std::size_t max_request_body = 256u << 20;  // larger requests are refused with 413
};

// An HTTPS server on 127.0.0.1 with an ephemeral port, inside the test
// process, standing in for the account server (and for storage upload
// targets). Answers are scripted per method and exact path (the query is
// not part of the match): one-shot replies first, in the order they were
// queued, then the standing reply or handler. A request nothing matches
// gets 418 with the body "unscripted". Every request is recorded.
// Thread-safe: scripting and reading records may happen while requests run.
class AccountServer {
 public:
  explicit AccountServer(AccountServerOptions options = {});
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // "https://127.0.0.1:PORT" (or "http://..." without TLS), no trailing '/'.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::uint16_t port() const;
  // PEM file of the CA that signed the server certificate.
  [[nodiscard]] std::string ca_file() const;

  void on(std::string method, std::string path, Reply reply);
  void on(std::string method, std::string path, Handler handler);
  // Answers one request to the route, the first one whose body holds
  // `body_has` when that is given: a background request to the same route
  // (a token refresh beside a password sign-in) then leaves it queued.
  void once(std::string method, std::string path, Reply reply, std::string body_has = {});

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t request_count() const;
  // Requests to one method and path, in arrival order.
  [[nodiscard]] std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
  // Waits until `count` requests to one method and path have arrived; false when `limit` passed first.
  [[nodiscard]] bool wait_for_requests_to(std::string_view method, std::string_view path, std::size_t count,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Number of TCP connections accepted so far (connection reuse checks).
  [[nodiscard]] std::size_t connection_count() const;
  // Connections still being served: 0 once every request that arrived was
  // answered (or its peer was gone) and its connection closed.
  [[nodiscard]] std::size_t open_connections() const;
  // Body bytes of endless answers handed to the socket so far; the peer may
  // not have read the last few megabytes of them (kernel buffers).
  [[nodiscard]] std::size_t endless_bytes_sent() const;
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::test
