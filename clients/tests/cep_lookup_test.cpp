/*
 * Checks get_lookup_json against a local account server: which answers give a JSON value, which
 * give none, and which addresses are turned down before a request goes out. Each test queues
 * replies on its own server, calls through a client from lookup_client and then reads the server's
 * record of requests.
 */
#include "clients/cep_lookup.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/account_server.h"

namespace tessary::clients {
namespace {

using nlohmann::json;
using test::AccountServer;
using test::AccountServerOptions;
using test::Reply;

// The client is given the test server's CA file, without which its https certificate would not
// verify. A failed creation is recorded and gives null, so the calling test goes on with a null
// client.
std::shared_ptr<const api::HttpClient> lookup_client(const AccountServer& server) {
  api::HttpClientOptions options;
  options.ca_file = server.ca_file();
  auto client = api::HttpClient::create(options);
  EXPECT_TRUE(client);
  return client ? *client : nullptr;
}

TEST(GetLookupJson, AnySuccessfulJsonValueIsGivenAndTheRequestIsAPlainGet) {
  AccountServer server;
  const auto client = lookup_client(server);
  // The null and false cases matter most: a result that holds JSON null or false still counts as
  // given, so callers must test the result and not the value inside it. The array case has blanks
  // around it, which are accepted.
  const struct {
    const char* body;
    json expected;
  } cases[] = {
      {R"({"erro": true})", json{{"erro", true}}},
      {R"( [1, "a"] )", json::array({1, "a"})},
      {R"("texto")", json("texto")},
      {"null", json(nullptr)},
      {"false", json(false)},
      {"12.5", json(12.5)},
  };
  for (const auto& c : cases) {
    server.once("GET", "/ws/01310100/json/", Reply::text(200, c.body, "application/json"));
    const auto got = get_lookup_json(client, server.base_url() + "/ws/01310100/json/");
    ASSERT_TRUE(got) << c.body;
    EXPECT_EQ(*got, c.expected) << c.body;
  }
  const auto seen = server.requests_to("GET", "/ws/01310100/json/");
  // Stops the test here if a request is missing, since seen[0] below would otherwise read an empty
  // list.
  ASSERT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_TRUE(seen[0].body.empty());
  EXPECT_FALSE(seen[0].has_header("Authorization"));
}

TEST(GetLookupJson, RefusedOrNonJsonAnswersGiveNone) {
  AccountServer server;
  const auto client = lookup_client(server);
  // The 404, 500 and 302 replies carry valid JSON, so only their status can refuse them. The
  // replies with status 200 fail on the body: nothing in it, HTML, a second value after the first,
  // or text cut off inside a string.
  const struct {
    const char* name;
    Reply reply;
  } cases[] = {
      {"404 with a JSON body", Reply::json(404, json{{"localidade", "São Paulo"}})},
      {"500", Reply::json(500, json::object())},
      {"redirect", Reply::text(302, "{}", "application/json")},
      {"empty 200", Reply::empty(200)},
      {"HTML 200", Reply::text(200, "<html><body>{}</body></html>", "text/html")},
      {"two values", Reply::text(200, "{} {}", "application/json")},
      {"truncated", Reply::text(200, R"({"city": "Reci)", "application/json")},
      {"connection dropped", Reply::dropped()},
  };
  for (const auto& c : cases) {
    server.once("GET", "/api/cep/v2/50030230", c.reply);
    EXPECT_FALSE(get_lookup_json(client, server.base_url() + "/api/cep/v2/50030230")) << c.name;
  }
  // libcurl may retry a dropped reused connection once.
  EXPECT_GE(server.request_count(), std::size(cases));
}

TEST(GetLookupJson, AddressesThatAreNotHttpsSendNothing) {
  AccountServer plain(AccountServerOptions{.tls = false});
  // This reply would succeed if the first address below were fetched, so a missing scheme check
  // shows up as a result and as a counted request.
  plain.on("GET", "/ws/01310100/json/", Reply::json(200, json{{"localidade", "São Paulo"}}));
  const auto client = lookup_client(plain);
  const std::string cases[] = {
      plain.base_url() + "/ws/01310100/json/",  // http, even to loopback
      "ftp://127.0.0.1/ws/01310100/json/",
      "https:///ws/01310100/json/",  // no host
      "/ws/01310100/json/",
      "not an address",
      "",
  };
  for (const auto& url : cases) EXPECT_FALSE(get_lookup_json(client, url)) << url;
  EXPECT_EQ(plain.request_count(), 0u);
  // A null client gives none even with an https address.
  EXPECT_FALSE(get_lookup_json(nullptr, "https://127.0.0.1/ws/01310100/json/"));
}

}  // namespace
}  // namespace tessary::clients
