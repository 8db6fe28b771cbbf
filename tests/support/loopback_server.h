#pragma once
// What the test servers share: a listening socket on 127.0.0.1 with a port
// of the system's choosing, and the test CA's server certificate.

#include <cstdint>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace tessary::test {

// Opens, binds and listens; gives the port.
std::uint16_t listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor);

// TLS 1.2 and later with the certificate the test CA signed for 127.0.0.1.
void use_test_server_certificate(boost::asio::ssl::context& tls);

}  // namespace tessary::test
