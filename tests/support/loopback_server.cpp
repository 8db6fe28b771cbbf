#include "tests/support/loopback_server.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>

#include "tests/support/test_ca.h"

namespace tessary::test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

std::uint16_t listen_on_loopback(asio::ip::tcp::acceptor& acceptor) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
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

}  // namespace tessary::test
