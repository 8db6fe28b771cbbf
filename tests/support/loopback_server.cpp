/*
 * Runs the accept loop the test servers share and turns a parsed request into their record of it.
 * Construction binds the port, `start` queues the first accept and launches the thread, and each
 * accept that succeeds queues the next until `stop` closes the socket.
 */
#include "tests/support/loopback_server.h"

#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include "tests/support/test_ca.h"

namespace tessary::test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

std::uint16_t listen_on_loopback(tcp::acceptor& acceptor) {
  // Port 0 lets the system pick a free one; the real number is read back after the bind.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  return acceptor.local_endpoint().port();
}

void use_test_server_certificate(ssl::context& tls) {
  const auto& certs = test_certificates();
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  tls.use_certificate_chain(asio::buffer(certs.server_cert_pem));
  tls.use_private_key(asio::buffer(certs.server_key_pem), ssl::context::pem);
}

// Relies on `acceptor_` being declared before `port_`, so that it exists by now.
ServerLoop::ServerLoop() : port_(listen_on_loopback(acceptor_)) {}

ServerLoop::~ServerLoop() { stop(); }

void ServerLoop::start(Accepted accepted) {
  accepted_ = std::move(accepted);
  // Queued before the thread runs, since `run` returns at once when it has no work.
  accept_next();
  thread_ = std::thread([this] { io_.run(); });
}

void ServerLoop::accept_next() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    // Closing the acceptor ends the chain here.
    if (ec) return;
    accepted_(std::move(socket));
    accept_next();
  });
}

void ServerLoop::stop() {
  // Without a running thread nothing would execute a posted handler, so the socket is closed
  // directly.
  if (!thread_.joinable()) {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    return;
  }
  // Posted so that the acceptor is touched on its own thread.
  asio::post(io_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    io_.stop();
  });
  thread_.join();
}

RecordedRequest record_of(const http::request<http::string_body>& request) {
  RecordedRequest rec;
  rec.method = std::string(request.method_string());
  rec.target = std::string(request.target());
  const auto q = rec.target.find('?');
  // "/a?b=1" gives path "/a" and query "b=1"; without a '?' the path is the whole target.
  rec.path = rec.target.substr(0, q);
  if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
  for (const auto& field : request) {
    rec.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  rec.body = request.body();
  return rec;
}

}  // namespace tessary::test
