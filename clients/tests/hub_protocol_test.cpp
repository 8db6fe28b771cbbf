#include "clients/hub_protocol.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/account_server.h"

namespace tessary::clients {
namespace {

using Notices = std::vector<HubNotice>;
constexpr HubNotice kSync = HubNotice::Sync;
constexpr HubNotice kSends = HubNotice::SendsChanged;
constexpr HubNotice kRevoked = HubNotice::SessionRevoked;

// One invocation of ReceiveMessage whose first argument has `type`.
std::string invocation(const std::string& type) {
  return R"({"type":1,"target":"ReceiveMessage","arguments":[{"type":)" + type + R"(,"payload":{}}]})";
}
std::string record(const std::string& json) { return json + "\x1e"; }

TEST(HubTexts, HandshakeAndKeepAliveAreTheExactBytes) {
  EXPECT_EQ(kHubHandshake, std::string("{\"protocol\":\"json\",\"version\":1}") + '\x1e');
  EXPECT_EQ(kHubHandshake.size(), 32u);
  EXPECT_EQ(kHubKeepAlive, std::string("{\"type\":6}") + '\x1e');
  EXPECT_EQ(kHubKeepAlive.size(), 11u);
}

TEST(ParseHubMessage, ArgumentTypesMapToNotices) {
  const struct {
    const char* type;
    Notices expected;
  } cases[] = {
      {"0", {kSync}},
      {"5", {kSync}},
      {"9", {kSync}},
      {"10", {kSends}},
      {"11", {kSends}},
      {"12", {kSends}},
      {"15", {kRevoked}},
      {"13", {}},
      {"14", {}},
      {"16", {}},
      {"-1", {}},
      {"100", {}},
      {"1.0", {}},
      {"1e0", {}},
      {"\"0\"", {}},
      {"null", {}},
      {"true", {}},
      {"9223372036854775807", {}},
      {"9223372036854775808", {}},  // beyond the signed 64-bit range
      {"-9223372036854775808", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_hub_message(record(invocation(c.type))), c.expected) << c.type;
  }
}

TEST(ParseHubMessage, OnlyInvocationsOfReceiveMessageWithAnObjectArgumentCount) {
  const char* ignored[] = {
      "{}",
      R"({"type":6})",
      R"({"type":3,"invocationId":"1","result":null})",
      R"({"type":7,"error":"closing"})",
      R"({"type":1,"target":"receivemessage","arguments":[{"type":0}]})",
      R"({"type":1,"target":"ReceiveMessage ","arguments":[{"type":0}]})",
      R"({"type":1.0,"target":"ReceiveMessage","arguments":[{"type":0}]})",
      R"({"type":"1","target":"ReceiveMessage","arguments":[{"type":0}]})",
      R"({"target":"ReceiveMessage","arguments":[{"type":0}]})",
      R"({"type":1,"arguments":[{"type":0}]})",
      R"({"type":1,"target":"ReceiveMessage","arguments":[]})",
      R"({"type":1,"target":"ReceiveMessage","arguments":{"type":0}})",
      R"({"type":1,"target":"ReceiveMessage","arguments":[0]})",
      R"({"type":1,"target":"ReceiveMessage","arguments":[{"Type":0}]})",
      R"({"type":1,"target":"ReceiveMessage","arguments":[[{"type":0}]]})",
      R"([{"type":1,"target":"ReceiveMessage","arguments":[{"type":0}]}])",
      R"("text")",
  };
  for (const char* text : ignored) EXPECT_EQ(parse_hub_message(record(text)), Notices{}) << text;
  // Other keys, later arguments and headers are not read.
  EXPECT_EQ(
      parse_hub_message(record(
          R"({"headers":{},"invocationId":"7","target":"ReceiveMessage","type":1,"arguments":[{"type":11},"x"]})")),
      Notices{kSends});
}

TEST(ParseHubMessage, RecordsAreCutAtTheSeparatorAndMalformedOnesSkipped) {
  const struct {
    std::string text;
    Notices expected;
  } cases[] = {
      {"", {}},
      {"\x1e\x1e", {}},
      {record(invocation("3")) + record(invocation("11")) + record(invocation("15")), {kSync, kSends, kRevoked}},
      {record(invocation("1")) + record("{\"type\":1,") + record(invocation("12")), {kSync, kSends}},
      {" \n\t" + invocation("2") + " \r\n\x1e", {kSync}},
      {"\u00a0\u2003" + invocation("2") + "\u3000\x1e", {kSync}},  // Unicode white space around a record
      {record(invocation("4")) + "\x1e", {kSync}},
      {invocation("10"), {kSends}},                                     // no separator at all
      {record(invocation("0")) + invocation("15"), {kSync, kRevoked}},  // last one without its separator
      {invocation("0") + " x\x1e", {}},                                 // text after the value
      {invocation("0") + invocation("0") + "\x1e", {}},                 // two values in one record
      {"not json\x1e" + record(invocation("0")), {kSync}},
      {std::string("\xff\xfe") + "\x1e" + record(invocation("0")), {kSync}},  // invalid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hub_message(c.text), c.expected) << c.text;
}

TEST(HubUrl, SchemesAndTrailingSlashes) {
  const struct {
    const char* base;
    const char* expected;
  } cases[] = {
      {"https://vault.example.com/", "wss://vault.example.com/notifications/hub"},
      {"http://localhost:8080//", "ws://localhost:8080/notifications/hub"},
      {"https://api.example.com/base", "wss://api.example.com/base/notifications/hub"},
      {"HTTPS://vault.example.com", "HTTPS://vault.example.com/notifications/hub"},
      {"vault.example.com", "vault.example.com/notifications/hub"},
      {"", "/notifications/hub"},
  };
  for (const auto& c : cases) EXPECT_EQ(hub_url(c.base), c.expected) << c.base;
}

TEST(ReadHubTicket, ObjectOrOneElementArray) {
  const struct {
    const char* body;
    const char* ticket;  // nullptr: refused
  } cases[] = {
      {R"({"ticket":"t-1"})", "t-1"},
      {R"({"ticket":"t-2","expiresIn":30})", "t-2"},
      {R"(["t-3"])", "t-3"},
      {R"({"ticket":""})", ""},
      {R"({})", nullptr},
      {R"({"ticket":5})", nullptr},
      {R"({"ticket":null})", nullptr},
      {R"([])", nullptr},
      {R"(["a","b"])", nullptr},
      {R"([5])", nullptr},
      {R"("t-4")", nullptr},
      {"null", nullptr},
      {"", nullptr},
      {"{", nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_hub_ticket(c.body);
    if (c.ticket == nullptr) {
      ASSERT_FALSE(read) << c.body;
      EXPECT_TRUE(read.error().is(api::ApiError::Kind::Decode)) << c.body;
    } else {
      ASSERT_TRUE(read) << c.body;
      EXPECT_EQ(*read, c.ticket);
    }
  }
  EXPECT_NE(read_hub_ticket("\"x\"").error().message().find("struct Ticket"), std::string::npos);
}

TEST(RequestHubTicket, AuthorisedPostWithoutBody) {
  test::AccountServer server;
  server.on("POST", "/notifications/hub/ticket", test::Reply::json(200, {{"ticket", "t-9"}}));
  api::HttpClientOptions options;
  options.ca_file = server.ca_file();
  auto client = api::ApiClient::create(server.base_url(), options);
  ASSERT_TRUE(client);
  auto ticket = request_hub_ticket(*client, crypto::SecretText("at-1"), "acme");
  ASSERT_TRUE(ticket) << ticket.error().message();
  EXPECT_EQ(*ticket, "t-9");
  const auto sent = server.requests_to("POST", "/notifications/hub/ticket");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer at-1");
  EXPECT_EQ(sent[0].header("X-Tenant-Slug"), "acme");
  EXPECT_TRUE(sent[0].body.empty());

  server.on("POST", "/notifications/hub/ticket", test::Reply::json(401, {{"message", "no"}}));
  auto refused = request_hub_ticket(*client, crypto::SecretText("at-1"), "acme");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(api::ApiError::Kind::Unauthorized));
}

}  // namespace
}  // namespace tessary::clients
