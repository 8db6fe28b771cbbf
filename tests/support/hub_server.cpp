/*
 * Serves HTTP and WebSocket clients on one I/O thread while the test drives it from its own thread
 * through state under one mutex. An accepted socket becomes a coroutine that answers plain
 * requests until one asks for a WebSocket; from then on a reader coroutine records texts and a
 * writer coroutine drains a queue of operations. The test's send calls append to that queue and
 * wake the writer, and its wait calls sleep on one condition variable. The mode and the HTTP
 * handler are looked up as a connection or request arrives, so a script has to be in place before
 * the client acts.
 */
#include "tests/support/hub_server.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "tests/support/loopback_server.h"
#include "tests/support/test_ca.h"

namespace tessary::test {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Named, not anonymous: the server's members use these types.
namespace hub_double {

// Text and Binary use the payload; the writer ignores it for the other kinds.
enum class OpKind : std::uint8_t { Text, Binary, Ping, Close, Drop };
struct Op {
  OpKind kind;
  std::string payload;
};

// One open WebSocket: what the test asked to send, and what arrived.
struct Connection {
  std::deque<Op> outbox;  // guarded by the server's mutex
  // Text messages only; binary ones are read and discarded.
  std::vector<std::string> received;
  // Set by the reader on a read error; it also tells the writer to stop.
  bool ended = false;
  // Tells a WebSocket close from a connection that merely broke, which sets `ended` alone.
  bool client_closed = false;
  std::function<void()> wake;  // posts the writer's wake-up; set once open
};

}  // namespace hub_double

using hub_double::Connection;
using hub_double::Op;
using hub_double::OpKind;

struct HubServer::Impl {
  HubServerOptions options;
  // Declared ahead of `ioc`, which is bound to it, and ahead of the sockets and timers below,
  // which are destroyed first and still need its I/O context then.
  ServerLoop loop;
  asio::io_context& ioc = loop.io();
  ssl::context tls{ssl::context::tls_server};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  HubUpgrade mode = HubUpgrade::Accept;
  unsigned refuse_status = 503;
  Handler http_handler;
  std::vector<RecordedRequest> http_records;
  std::vector<RecordedRequest> upgrade_records;
  // Entries stay after their connection ends, so the size counts openings and the last entry is
  // the newest connection, open or not.
  std::vector<std::shared_ptr<Connection>> connections;
  std::size_t tcp_connections = 0;
  std::vector<std::shared_ptr<tcp::socket>> muted;  // held open, never answered

  // The certificate goes in before the loop starts, because a client may connect as soon as it
  // does.
  explicit Impl(HubServerOptions opts) : options(opts) {
    if (options.tls) use_test_server_certificate(tls);
    loop.start([this](tcp::socket socket) { accepted(std::move(socket)); });
  }

  // Joins the I/O thread while the members its handlers reach still exist.
  ~Impl() { loop.stop(); }

  void notify() {
    std::scoped_lock lock(mutex);
    changed.notify_all();
  }

  void accepted(tcp::socket socket) {
    {
      std::scoped_lock lock(mutex);
      ++tcp_connections;
      changed.notify_all();
      // Mute is decided here, ahead of any TLS handshake. The socket is kept because letting it go
      // out of scope would close it, and the client would see an end instead of silence.
      if (mode == HubUpgrade::Mute) {
        muted.push_back(std::make_shared<tcp::socket>(std::move(socket)));
        return;
      }
    }
    // An exception that escapes a session ends that connection and is dropped here, so the I/O
    // thread goes on serving the others.
    asio::co_spawn(ioc, serve(std::move(socket)), [](std::exception_ptr) {});
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    co_await serve_plain_or_tls(std::move(socket), options.tls ? &tls : nullptr,
                                [this](auto& stream) { return session(std::move(stream)); });
  }

  template <class Stream>
  asio::awaitable<void> session(Stream stream) {
    // Kept across requests: one read may take in bytes of the next request, and they must still be
    // there for the next round.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      auto [ec, n] = co_await http::async_read(stream, buffer, request, asio::as_tuple(asio::use_awaitable));
      (void)n;
      if (ec) co_return;
      if (websocket::is_upgrade(request)) {
        // The stream is moved away, so this loop can't go on after it.
        co_await upgrade(std::move(stream), std::move(request));
        co_return;
      }
      Reply reply = answer_http(record_of(request));
      const bool keep = request.keep_alive();
      if (!co_await write_reply(stream, reply, keep) || !keep) co_return;
    }
  }

  Reply answer_http(const RecordedRequest& rec) {
    Handler handler;
    {
      // The request is recorded before the handler runs, and the handler is copied and called
      // without the lock. It may therefore call this server's own methods, which would deadlock on
      // the mutex if it were held.
      std::scoped_lock lock(mutex);
      http_records.push_back(rec);
      handler = http_handler;
    }
    if (!handler) return Reply::text(418, "unscripted");
    return handler(rec);
  }

  template <class Stream>
  asio::awaitable<void> upgrade(Stream stream, http::request<http::string_body> request) {
    // Zero means the opening is not refused.
    unsigned status = 0;
    bool stall = false;
    {
      std::scoped_lock lock(mutex);
      // Recorded before the mode is acted on, so stalled openings are listed as well as refused
      // ones.
      upgrade_records.push_back(record_of(request));
      if (mode == HubUpgrade::Refuse) status = refuse_status;
      stall = mode == HubUpgrade::Stall;
      changed.notify_all();
    }
    if (stall) {
      // Holds the connection open until the client gives up or the server goes.
      beast::flat_buffer rest;
      // A byte sent by the client completes this read too, and the connection then closes.
      auto [ec, n] = co_await stream.async_read_some(rest.prepare(1), asio::as_tuple(asio::use_awaitable));
      (void)ec;
      (void)n;
      co_return;
    }
    if (status != 0) {
      co_await write_reply(stream, Reply::text(status, "refused"), false);
      co_return;
    }
    // Shared because the reader and the writer both use the stream and either may finish last.
    auto ws = std::make_shared<websocket::stream<Stream>>(std::move(stream));
    // The opening request was already taken off the stream, so it is handed to the accept instead
    // of being read again.
    auto [ec] = co_await ws->async_accept(request, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    auto conn = std::make_shared<Connection>();
    // A timer that does not expire by itself serves as the writer's wake-up: cancelling it ends
    // the wait.
    auto signal = std::make_shared<asio::steady_timer>(ioc, asio::steady_timer::time_point::max());
    // Posted because the test's thread calls this, while the timer may only be touched on the I/O
    // thread. The lambda shares ownership of the timer, so a call after the connection has ended
    // is harmless.
    conn->wake = [this, signal] { asio::post(ioc, [signal] { signal->cancel(); }); };
    {
      std::scoped_lock lock(mutex);
      // Published once the handshake is done and `wake` is set, so `push` finds a callable wake on
      // whatever connection it sees.
      connections.push_back(conn);
      changed.notify_all();
    }
    asio::co_spawn(ioc, writer(ws, conn, signal), asio::detached);
    co_await reader(ws, conn, signal);
  }

  template <class Ws>
  asio::awaitable<void> reader(std::shared_ptr<Ws> ws, std::shared_ptr<Connection> conn,
                               std::shared_ptr<asio::steady_timer> signal) {
    beast::flat_buffer buffer;
    for (;;) {
      // This pending read is also what makes Beast handle incoming control frames, such as
      // answering a ping or a close.
      auto [ec, n] = co_await ws->async_read(buffer, asio::as_tuple(asio::use_awaitable));
      (void)n;
      // Taken after the read has completed and released before the next one, so the mutex is not
      // held while the coroutine is suspended.
      std::scoped_lock lock(mutex);
      if (ec) {
        if (ec == websocket::error::closed) conn->client_closed = true;
        // Set before the cancel, so a writer woken from its idle wait finds it and returns.
        conn->ended = true;
        signal->cancel();
        changed.notify_all();
        co_return;
      }
      if (ws->got_text()) conn->received.push_back(beast::buffers_to_string(buffer.data()));
      // Without this the next message would be appended to the bytes of this one.
      buffer.consume(buffer.size());
      changed.notify_all();
    }
  }

  template <class Ws>
  asio::awaitable<void> writer(std::shared_ptr<Ws> ws, std::shared_ptr<Connection> conn,
                               std::shared_ptr<asio::steady_timer> signal) {
    for (;;) {
      std::optional<Op> op;
      {
        // Takes one operation per round and lets go of the lock before sending, so the test can
        // queue more meanwhile. Operations still queued when the connection ends are dropped.
        std::scoped_lock lock(mutex);
        if (conn->ended) co_return;
        if (!conn->outbox.empty()) {
          op = std::move(conn->outbox.front());
          conn->outbox.pop_front();
        }
      }
      if (!op) {
        // No wake-up is lost between the empty check and this wait: the cancel is posted to this
        // same thread and can't run until the coroutine suspends. If it comes while the writer is
        // busy sending, it finds no waiter, but the next round sees the queued operation.
        signal->expires_at(asio::steady_timer::time_point::max());
        co_await signal->async_wait(asio::as_tuple(asio::use_awaitable));
        continue;
      }
      const auto token = asio::as_tuple(asio::use_awaitable);
      switch (op->kind) {
        case OpKind::Text:
        case OpKind::Binary: {
          // Sets the type of the next message: text when true, binary when false.
          ws->text(op->kind == OpKind::Text);
          auto [ec, n] = co_await ws->async_write(asio::buffer(op->payload), token);
          (void)n;
          if (ec) co_return;
          break;
        }
        case OpKind::Ping: {
          auto [ec] = co_await ws->async_ping({}, token);
          if (ec) co_return;
          break;
        }
        case OpKind::Close: {
          // The writer ends here, so operations queued after a close are not sent; the reader
          // notices the end and sets `ended`.
          auto [ec] = co_await ws->async_close(websocket::close_code::normal, token);
          (void)ec;
          co_return;
        }
        case OpKind::Drop: {
          beast::error_code ignored;
          // Goes straight to the TCP socket under the WebSocket and TLS layers, so neither gets to
          // say goodbye. The reader's pending read then fails and marks the end.
          beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
          beast::get_lowest_layer(*ws).socket().close(ignored);
          co_return;
        }
      }
    }
  }

  // Queues and returns without waiting for the send. With no connection opened yet the operation
  // is dropped, so a test waits for the connection first.
  void push(OpKind kind, std::string payload) {
    std::function<void()> wake;
    {
      std::scoped_lock lock(mutex);
      if (connections.empty()) return;
      connections.back()->outbox.push_back(Op{kind, std::move(payload)});
      wake = connections.back()->wake;
    }
    wake();
  }

  // `pred` runs with the mutex held, so it reads the state directly and must not call the locking
  // getters. The result is its last value, hence false on a timeout.
  template <class Pred>
  bool wait(std::chrono::milliseconds limit, Pred pred) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, pred);
  }
};

HubServer::HubServer(HubServerOptions options) : impl_(std::make_unique<Impl>(options)) {}
HubServer::~HubServer() = default;

// Needs no lock: the options and the port don't change after construction.
std::string HubServer::base_url() const {
  return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->loop.port());
}
std::string HubServer::hub_url() const {
  return std::string(impl_->options.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->loop.port()) +
         "/notifications/hub";
}
std::string HubServer::ca_file() const { return test_certificates().ca_file.string(); }

// A connection already muted or stalled stays so. The status matters under Refuse alone.
void HubServer::set_upgrade(HubUpgrade mode, unsigned status) {
  std::scoped_lock lock(impl_->mutex);
  impl_->mode = mode;
  impl_->refuse_status = status;
}
void HubServer::on_http(Handler handler) {
  std::scoped_lock lock(impl_->mutex);
  impl_->http_handler = std::move(handler);
}
std::vector<RecordedRequest> HubServer::http_requests() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->http_records;
}
std::vector<RecordedRequest> HubServer::upgrades() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->upgrade_records;
}
std::size_t HubServer::connection_count() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->connections.size();
}
std::size_t HubServer::tcp_connection_count() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->tcp_connections;
}
// Counts openings since the start: after one connection and one reconnect, waiting for 2 succeeds
// even though the first has ended.
bool HubServer::wait_for_connections(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return impl_->connections.size() >= count; });
}
bool HubServer::wait_for_tcp_connections(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return impl_->tcp_connections >= count; });
}

void HubServer::send_text(std::string text) { impl_->push(OpKind::Text, std::move(text)); }
void HubServer::send_binary(std::string bytes) { impl_->push(OpKind::Binary, std::move(bytes)); }
void HubServer::send_ping() { impl_->push(OpKind::Ping, {}); }
void HubServer::close_connection() { impl_->push(OpKind::Close, {}); }
void HubServer::drop_connection() { impl_->push(OpKind::Drop, {}); }

std::vector<std::string> HubServer::received() const {
  std::scoped_lock lock(impl_->mutex);
  if (impl_->connections.empty()) return {};
  return impl_->connections.back()->received;
}
// Looks at the newest connection, so the count begins again after a reconnect: with three texts on
// the first connection and none on the second, waiting for 1 still waits.
bool HubServer::wait_for_received(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(
      limit, [&] { return !impl_->connections.empty() && impl_->connections.back()->received.size() >= count; });
}
bool HubServer::wait_for_end(std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return !impl_->connections.empty() && impl_->connections.back()->ended; });
}
bool HubServer::client_closed() const {
  std::scoped_lock lock(impl_->mutex);
  return !impl_->connections.empty() && impl_->connections.back()->client_closed;
}

}  // namespace tessary::test
