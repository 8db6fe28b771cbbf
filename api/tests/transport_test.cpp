#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "api/login.h"
#include "api/request.h"
#include "api/tests/api_fixture.h"
#include "api/token.h"
#include "api/transfer_failure.h"

namespace tessary::api {
namespace {

using test::AccountServer;
using test::Reply;
using testing::ApiFixture;
using testing::client_for;

std::expected<HttpResponse, ApiError> get(const ApiClient& client, std::string_view path) {
  return send_request(new_api_request(client, Method::Get, path));
}

TEST(Transport, ServerCertificateIsVerifiedAgainstTheConfiguredAuthorities) {
  AccountServer server;
  server.on("GET", "/api/alive", Reply::empty(200));
  auto untrusting = ApiClient::create(server.base_url());  // system store only
  ASSERT_TRUE(untrusting.has_value());
  auto refused = get(*untrusting, "/api/alive");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ApiError::Kind::Network);
  EXPECT_EQ(refused.error().message(), "sem conexão com o servidor: o certificado do servidor não foi aceito");

  auto trusted = get(client_for(server), "/api/alive");
  ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
  EXPECT_EQ(trusted->status, 200);
}

TEST(Transport, CertificateMustNameTheHostContacted) {
  AccountServer server;
  server.on("GET", "/api/alive", Reply::empty(200));
  // Same server, reached under a name its certificate does not carry.
  HttpClientOptions options;
  options.ca_file = server.ca_file();
  std::string url = "https://127.0.0.2:" + std::to_string(server.port());
  auto client = ApiClient::create(url, options);
  ASSERT_TRUE(client.has_value());
  auto refused = get(*client, "/api/alive");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ApiError::Kind::Network);
}

TEST(Transport, AClosedPortIsToldInPortuguese) {
  auto client = ApiClient::create("http://127.0.0.1:1");
  ASSERT_TRUE(client.has_value());
  auto refused = get(*client, "/api/alive");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "sem conexão com o servidor: o servidor recusou a conexão ou está fora do ar");
}

TEST(TransferFailureText, EachCurlCauseHasItsSentence) {
  struct Case {
    CURLcode code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {CURLE_COULDNT_RESOLVE_HOST, "o endereço do servidor não foi encontrado (confira o endereço e a internet)"},
      {CURLE_COULDNT_CONNECT, "o servidor recusou a conexão ou está fora do ar"},
      {CURLE_OPERATION_TIMEDOUT, "o servidor não respondeu a tempo"},
      {CURLE_PEER_FAILED_VERIFICATION, "o certificado do servidor não foi aceito"},
      {CURLE_SSL_CACERT_BADFILE, "o certificado do servidor não foi aceito"},
      {CURLE_SSL_CONNECT_ERROR, "a conexão segura (TLS) com o servidor falhou"},
      {CURLE_RECV_ERROR, "a conexão com o servidor caiu"},
      {CURLE_GOT_NOTHING, "a conexão com o servidor caiu"},
      {CURLE_TOO_MANY_REDIRECTS, "falha de rede (código 47)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transfer_failure_text(c.code, "Could not resolve host: example.invalid"), c.text) << c.code;
  }
}

TEST(Transport, PlainHttpOnlyToLoopbackHosts) {
  AccountServer plain({.tls = false});
  plain.on("GET", "/api/alive", Reply::empty(200));
  auto local = ApiClient::create(plain.base_url());
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(local->loopback_http());
  auto ok = get(*local, "/api/alive");
  ASSERT_TRUE(ok.has_value()) << ok.error().message();

  for (std::string_view base : {"http://example.com", "http://10.0.0.1:8080", "ftp://127.0.0.1",
                                "http://localhost.example.com", "not a url", ""}) {
    auto client = ApiClient::create(base);
    ASSERT_TRUE(client.has_value());
    auto refused = get(*client, "/api/alive");
    ASSERT_FALSE(refused.has_value()) << base;
    EXPECT_EQ(refused.error().kind(), ApiError::Kind::Network) << base;
  }
}

TEST(Transport, TrailingSlashesOfTheBaseAreDropped) {
  auto client = ApiClient::create("https://vault.example.com/x///");
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(client->base_address(), "https://vault.example.com/x");
  EXPECT_EQ(new_api_request(*client, Method::Get, "/api/sync").url, "https://vault.example.com/x/api/sync");
}

class TransportTest : public ApiFixture {};

TEST_F(TransportTest, RedirectsAreAnswersNotFollowed) {
  Reply moved = Reply::empty(302);
  moved.headers.emplace_back("Location", server.base_url() + "/elsewhere");
  server.on("GET", "/api/sync", moved);
  server.on("GET", "/elsewhere", Reply::empty(200));
  auto answer = get(client, "/api/sync");
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(TransportTest, DroppedAndCutAnswersAreNetworkErrors) {
  server.once("GET", "/api/x", Reply::dropped());
  Reply cut;
  cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
  server.once("GET", "/api/x", cut);
  for (int i = 0; i < 2; ++i) {
    auto answer = get(client, "/api/x");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), ApiError::Kind::Network);
    EXPECT_FALSE(answer.error().detail().empty());
  }
}

// The bytes the plain double answers to `requests`, sent at once on one
// connection, until it closes.
std::string raw_exchange(const AccountServer& server, std::string_view requests) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), server.port()});
  boost::asio::write(socket, boost::asio::buffer(requests));
  std::string bytes;
  boost::system::error_code ec;
  boost::asio::read(socket, boost::asio::dynamic_buffer(bytes), ec);
  return bytes;
}

TEST(TransportDouble, NoContentAnswersEndAtTheirHead) {
  // A 204 carries no body, nor a Content-Length or Transfer-Encoding saying
  // how long one would be, whatever the script holds: the next answer on
  // the connection follows its head at once.
  Reply chunked = Reply::empty(204);
  chunked.chunked = true;
  for (const Reply& nothing : {Reply::empty(204), Reply::text(204, "{}"), chunked}) {
    AccountServer plain({.tls = false});
    plain.on("GET", "/nothing", nothing);
    plain.on("GET", "/after", Reply::text(200, "ok"));
    const std::string bytes = raw_exchange(plain,
                                           "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "GET /after HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto head_end = bytes.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << bytes;
    const std::string head = bytes.substr(0, head_end);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 204")) << head;
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
    EXPECT_TRUE(bytes.substr(head_end + 4).starts_with("HTTP/1.1 200")) << bytes;
  }
}

TEST_F(TransportTest, ConnectionsAreReused) {
  server.on("GET", "/api/x", Reply::json(200, {{"n", 1}}));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(get(client, "/api/x").has_value());
  }
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(TransportTest, SafeFromManyThreadsAtOnce) {
  server.on("GET", "/api/x",
            [](const test::RecordedRequest& r) { return Reply::text(200, r.header("X-Tenant-Slug").value_or("?")); });
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string tenant = "t" + std::to_string(t);
        auto answer = send_request(build_api_request(client, Method::Get, "/api/x", crypto::SecretText("tok"), tenant));
        if (answer && answer->body == tenant) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 80);
  EXPECT_LE(server.connection_count(), 16u);
}

TEST(TransportLimits, AnswersLargerThanTheCapFail) {
  AccountServer server;
  HttpClientOptions options;
  options.max_response_bytes = 1000;
  ApiClient client = client_for(server, options);
  Reply at_cap = Reply::text(200, std::string(1000, 'a'));
  Reply over_cap = Reply::text(200, std::string(1001, 'a'));
  Reply over_chunked = over_cap;
  over_chunked.chunked = true;
  Reply at_cap_chunked = at_cap;
  at_cap_chunked.chunked = true;
  server.on("GET", "/at", at_cap);
  server.on("GET", "/over", over_cap);
  server.on("GET", "/at-chunked", at_cap_chunked);
  server.on("GET", "/over-chunked", over_chunked);

  for (std::string_view path : {"/at", "/at-chunked"}) {
    auto answer = get(client, path);
    ASSERT_TRUE(answer.has_value()) << path << ": " << answer.error().message();
    EXPECT_EQ(answer->body.size(), 1000u);
  }
  for (std::string_view path : {"/over", "/over-chunked"}) {
    auto answer = get(client, path);
    ASSERT_FALSE(answer.has_value()) << path;
    EXPECT_EQ(answer.error(), ApiError::network("resposta do servidor maior que o limite de 1000 bytes"));
  }
}

// An answer that never ends stops at its cap: the error names the cap and
// the server got rid of little more than the cap (the rest of what it sent
// sat in socket buffers when the client hung up).
TEST(TransportLimits, EndlessAnswerStopsAtItsCap) {
  constexpr std::size_t kSocketSlack = 40u << 20;
  constexpr std::size_t kClientCap = 4u << 20;
  using Call = std::function<std::expected<void, ApiError>(const ApiClient&)>;
  const auto dropped = [](const auto& answer) -> std::expected<void, ApiError> {
    if (answer) return {};
    return std::unexpected(answer.error());
  };
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::size_t client_cap;
    std::size_t cap;
    Call call;
  };
  const Case cases[] = {
      {"vault answer", "GET", "/api/sync", kClientCap, kClientCap,
       [&](const ApiClient& c) {
         return dropped(request_json(c, Method::Get, "/api/sync", crypto::SecretText("at"), ""));
       }},
      {"token", "POST", "/identity/connect/token", default_max_response_bytes, small_answer_max_bytes,
       [&](const ApiClient& c) { return dropped(refresh_access_token(c, "rt", std::nullopt)); }},
      {"prelogin", "POST", "/api/accounts/prelogin", default_max_response_bytes, small_answer_max_bytes,
       [&](const ApiClient& c) { return dropped(prelogin(c, "ana@example.com")); }},
      {"profile", "GET", "/api/accounts/profile", default_max_response_bytes, small_answer_max_bytes,
       [&](const ApiClient& c) {
         return dropped(request_json(c, Method::Get, "/api/accounts/profile", crypto::SecretText("at"), ""));
       }},
      {"two-step", "GET", "/api/two-factor", default_max_response_bytes, small_answer_max_bytes,
       [&](const ApiClient& c) {
         return dropped(request_json(c, Method::Get, "/api/two-factor", crypto::SecretText("at"), ""));
       }},
      {"smaller client cap wins", "GET", "/api/two-factor", 1000, 1000,
       [&](const ApiClient& c) {
         return dropped(request_json(c, Method::Get, "/api/two-factor", crypto::SecretText("at"), ""));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountServer server;
    server.on(c.method, c.path, Reply::endless_chunked());
    HttpClientOptions options;
    options.max_response_bytes = c.client_cap;
    auto answer = c.call(client_for(server, options));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(),
              ApiError::network("resposta do servidor maior que o limite de " + std::to_string(c.cap) + " bytes"))
        << answer.error().message();
    EXPECT_LT(server.endless_bytes_sent(), c.cap + kSocketSlack);
  }
}

TEST(TransportLimits, RequestTimeOutBoundsAnOrdinaryCall) {
  AccountServer server;
  HttpClientOptions options;
  options.request_timeout = std::chrono::milliseconds(300);
  ApiClient client = client_for(server, options);
  Reply slow = Reply::empty(200);
  slow.delay = std::chrono::milliseconds(1500);
  server.on("GET", "/slow", slow);
  auto begin = std::chrono::steady_clock::now();
  auto answer = get(client, "/slow");
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind(), ApiError::Kind::Network);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1400));
}

}  // namespace
}  // namespace tessary::api
