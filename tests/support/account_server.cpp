/*
 * Runs a scripted HTTP or HTTPS server for tests and keeps a record of what it was asked. Each
 * accepted connection gets a coroutine that reads a request, records it, picks a reply and writes
 * it, then reads again while the connection is kept alive. One mutex guards the scripts and
 * records, which sessions share with the calls a test makes; the counters are atomics instead. A
 * request is recorded before its reply is chosen, so a test can see it while the answer is still
 * pending.
 */
#include "tests/support/account_server.h"

#include "tests/support/loopback_server.h"
#include "tests/support/test_ca.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>
#include <variant>

namespace tessary::test {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Sizes are compared first because std::equal reads as many characters from b as a has. Only A to
// Z are folded, whatever the locale.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

using Route = std::pair<std::string, std::string>;
using Standing = std::variant<Reply, Handler>;

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

Reply Reply::json(unsigned status, const nlohmann::json& body) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/json");
  r.body = body.dump();
  return r;
}

Reply Reply::text(unsigned status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

Reply Reply::empty(unsigned status) {
  Reply r;
  r.status = status;
  return r;
}

// The status stays 200 but is never sent, since session checks drop before it writes anything.
Reply Reply::dropped() {
  Reply r;
  r.drop = true;
  return r;
}

// The body stays empty, so write_endless falls back to blocks of 'x'. Those are not valid JSON,
// despite the header.
Reply Reply::endless_chunked() {
  Reply r;
  r.endless = true;
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

struct AccountServer::Impl {
  AccountServerOptions options;
  ServerLoop loop;
  ssl::context tls{ssl::context::tls_server};

  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  struct Queued {
    Reply reply;
    std::string body_has;  // empty: any request to the route
  };
  // A queue whose replies are used up stays in the map empty; answer then falls through to the
  // standing entry.
  std::map<Route, std::deque<Queued>> queued;
  std::map<Route, Standing> standing;
  std::vector<RecordedRequest> records;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> open_connections{0};
  std::atomic<std::size_t> endless_sent{0};

  explicit Impl(AccountServerOptions opts) : options(opts) {
    if (options.tls) use_test_server_certificate(tls);
    // Started last, because a connection accepted at once already needs the certificate, the maps
    // and the counters.
    loop.start([this](tcp::socket socket) {
      ++connections;
      // Raised before the coroutine is spawned and lowered inside it by Closed, so an accepted
      // connection is counted even before its first read.
      ++open_connections;
      asio::co_spawn(loop.io(), serve(std::move(socket)), [](std::exception_ptr) {});
    });
  }

  // loop is declared ahead of the mutex, maps and counters and so is destroyed after them.
  // Stopping it here keeps sessions from using members that are already gone.
  ~Impl() { loop.stop(); }

  asio::awaitable<void> serve(tcp::socket socket) {
    // A destructor lowers the count however the coroutine ends: by return, by exception, or when
    // its suspended frame is destroyed.
    struct Closed {
      std::atomic<std::size_t>& open;
      ~Closed() { --open; }
    } closed{open_connections};
    co_await serve_plain_or_tls(
        std::move(socket), options.tls ? &tls : nullptr, [this](auto& stream) -> asio::awaitable<void> {
          co_await session(stream);
          beast::error_code ignored;
          beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
  }

  template <class Stream>
  asio::awaitable<void> session(Stream& stream) {
    // The buffer outlives each turn because a read may already take in bytes of the next request.
    // The parser holds a single message, so every turn makes a new one.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(options.max_request_body);
      parser.header_limit(64 * 1024);
      auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
      (void)n;
      // The rest of the oversized body is still unread, so the connection cannot carry another
      // request after the 413. Such a request is never recorded.
      if (ec == http::error::body_limit) {
        co_await write_reply(stream, Reply::text(413, "too large"), false);
        co_return;
      }
      if (ec) co_return;
      auto request = parser.release();
      Reply reply = answer(record(request));
      // The delay comes before the checks for drop, endless and raw, so it holds those back too.
      // The request is already on record while the client waits.
      if (reply.delay.count() > 0) {
        asio::steady_timer timer(co_await asio::this_coro::executor, reply.delay);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      }
      if (reply.drop) co_return;
      if (reply.endless) {
        co_await write_endless(stream, reply);
        co_return;
      }
      // Raw bytes replace status, headers and body, and need not form valid HTTP, so the
      // connection is not reused.
      if (reply.raw) {
        co_await asio::async_write(stream, asio::buffer(*reply.raw), asio::as_tuple(asio::use_awaitable));
        co_return;
      }
      bool keep = request.keep_alive();
      if (!co_await write_reply(stream, reply, keep) || !keep) co_return;
    }
  }

  // Headers, then one chunk after another until a write fails.
  template <class Stream>
  asio::awaitable<void> write_endless(Stream& stream, const Reply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Transfer-Encoding: chunked\r\n\r\n";
    auto [ec, n] = co_await asio::async_write(stream, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
    // With the default block of 65536 bytes the size line is "10000" in hex plus CRLF, 7
    // characters.
    const std::string data = reply.body.empty() ? std::string(64 * 1024, 'x') : reply.body;
    char size_line[32];
    const int size_length = std::snprintf(size_line, sizeof size_line, "%zx\r\n", data.size());
    // These buffers only point at size_line and data, which live in the coroutine frame through
    // every write. The length 2 leaves out the literal's closing zero byte.
    const std::array<asio::const_buffer, 3> chunk = {asio::buffer(size_line, static_cast<std::size_t>(size_length)),
                                                     asio::buffer(data), asio::buffer("\r\n", 2)};
    while (!ec) {
      std::tie(ec, n) = co_await asio::async_write(stream, chunk, asio::as_tuple(asio::use_awaitable));
      // Counts payload without the chunk framing, and only once a whole chunk was written; a chunk
      // cut short by the client leaving adds nothing.
      if (!ec) endless_sent += data.size();
    }
  }

  // Returns its own copy, so answer and the handlers can read the request without the lock, even
  // if clear_requests empties the list meanwhile.
  RecordedRequest record(const http::request<http::string_body>& request) {
    RecordedRequest rec = record_of(request);
    std::lock_guard lock(mutex);
    records.push_back(rec);
    recorded.notify_all();
    return rec;
  }

  Reply answer(const RecordedRequest& rec) {
    Route route{rec.method, rec.path};
    Handler handler;
    {
      std::lock_guard lock(mutex);
      if (auto it = queued.find(route); it != queued.end()) {
        auto& waiting = it->second;
        // Takes the first reply that fits, not simply the front one. If the front wants "refresh"
        // in the body and the second wants nothing, a request without "refresh" gets the second
        // and the front one stays queued.
        const auto match = std::find_if(waiting.begin(), waiting.end(), [&](const Queued& q) {
          return q.body_has.empty() || rec.body.find(q.body_has) != std::string::npos;
        });
        if (match != waiting.end()) {
          Reply reply = std::move(match->reply);
          waiting.erase(match);
          return reply;
        }
      }
      auto it = standing.find(route);
      if (it == standing.end()) return Reply::text(418, "unscripted");
      if (const Reply* reply = std::get_if<Reply>(&it->second)) return *reply;
      // Copied under the lock, so the handler stays valid while it runs even if on() replaces the
      // route's entry.
      handler = std::get<Handler>(it->second);
    }
    return handler(rec);  // outside the lock: handlers may script the server
  }
};

AccountServer::AccountServer(AccountServerOptions options) : impl_(std::make_unique<Impl>(options)) {}

AccountServer::~AccountServer() = default;

std::string AccountServer::base_url() const {
  return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->loop.port());
}

std::uint16_t AccountServer::port() const { return impl_->loop.port(); }

std::string AccountServer::ca_file() const { return test_certificates().ca_file.string(); }

void AccountServer::on(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  // A later script for the same route replaces the earlier one, whether reply or handler. Replies
  // queued by once are untouched and still go first.
  impl_->standing.insert_or_assign(Route{std::move(method), std::move(path)}, std::move(reply));
}

void AccountServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->standing.insert_or_assign(Route{std::move(method), std::move(path)}, std::move(handler));
}

void AccountServer::once(std::string method, std::string path, Reply reply, std::string body_has) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued[Route{std::move(method), std::move(path)}].push_back({std::move(reply), std::move(body_has)});
}

std::vector<RecordedRequest> AccountServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

std::size_t AccountServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.size();
}

std::vector<RecordedRequest> AccountServer::requests_to(std::string_view method, std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& rec : impl_->records) {
    if (rec.method == method && rec.path == path) out.push_back(rec);
  }
  return out;
}

bool AccountServer::wait_for_requests_to(std::string_view method, std::string_view path, std::size_t count,
                                         std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // The condition is tested before any waiting, so requests that arrived earlier count. It
  // recounts from the records on each wake-up, which stays right after clear_requests.
  return impl_->recorded.wait_for(lock, limit, [&] {
    std::size_t seen = 0;
    for (const auto& rec : impl_->records) seen += rec.method == method && rec.path == path ? 1 : 0;
    return seen >= count;
  });
}

std::size_t AccountServer::connection_count() const { return impl_->connections.load(); }

std::size_t AccountServer::open_connections() const { return impl_->open_connections.load(); }

std::size_t AccountServer::endless_bytes_sent() const { return impl_->endless_sent.load(); }

// Empties the records only: scripts and connection counters stay, and wait_for_requests_to counts
// from zero again.
void AccountServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->records.clear();
}

}  // namespace tessary::test
