#pragma once
// What the test servers share: a listening socket on 127.0.0.1 with a port
// of the system's choosing and the I/O thread that accepts on it, the test
// CA's server certificate, a connection served plain or over TLS, and the
// record and answer of one HTTP request.

#include <cstdint>
#include <functional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "tests/support/account_server.h"

namespace tessary::test {

// Opens, binds and listens; gives the port.
std::uint16_t listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor);

// TLS 1.2 and later with the certificate the test CA signed for 127.0.0.1.
void use_test_server_certificate(boost::asio::ssl::context& tls);

// A listening socket on loopback and the one I/O thread a test server runs
// on. Binds at once, so the port is known before `start`. The owner stops
// it before its own members go (handlers on the thread reach them).
class ServerLoop {
 public:
  using Accepted = std::function<void(boost::asio::ip::tcp::socket)>;

  ServerLoop();
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  // Hands every accepted connection to `accepted` on the I/O thread, which starts here.
  void start(Accepted accepted);
  // Closes the listening socket, ends the I/O thread and joins it. Idempotent.
  void stop();

  [[nodiscard]] boost::asio::io_context& io() { return io_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  void accept_next();

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  Accepted accepted_;
  std::thread thread_;
};

// Runs `session(stream)` on the connection as it came, or after the server
// side of a TLS handshake when `tls` is given (a failed handshake ends it).
template <class Session>
boost::asio::awaitable<void> serve_plain_or_tls(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls,
                                                Session session) {
  namespace beast = boost::beast;
  if (tls == nullptr) {
    beast::tcp_stream stream(std::move(socket));
    co_await session(stream);
    co_return;
  }
  boost::asio::ssl::stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
  auto [ec] = co_await stream.async_handshake(boost::asio::ssl::stream_base::server,
                                              boost::asio::as_tuple(boost::asio::use_awaitable));
  if (ec) co_return;
  co_await session(stream);
}

// The request as the doubles record it.
RecordedRequest record_of(const boost::beast::http::request<boost::beast::http::string_body>& request);

// Writes `reply` (status, headers, body; chunked when it says so); false when the write failed.
template <class Stream>
boost::asio::awaitable<bool> write_reply(Stream& stream, const Reply& reply, bool keep) {
  namespace http = boost::beast::http;
  http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
  for (const auto& [name, value] : reply.headers) res.insert(name, value);
  res.keep_alive(keep);
  // A 1xx or 204 answer ends at its head (RFC 9110): no body, and no
  // Content-Length or Transfer-Encoding, whatever the script holds.
  if (reply.status / 100 != 1 && reply.status != 204) {
    res.body() = reply.body;
    if (reply.chunked) {
      res.chunked(true);
    } else {
      res.prepare_payload();
    }
  }
  auto [ec, n] = co_await http::async_write(stream, res, boost::asio::as_tuple(boost::asio::use_awaitable));
  (void)n;
  co_return !ec;
}

}  // namespace tessary::test
