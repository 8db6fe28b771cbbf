/*
 * Covers the text protocol between the page and the native side in both directions. Incoming calls
 * are parsed into token, command and arguments, and the arguments of the listen and unlisten
 * commands are checked further. Outgoing replies carry a one-character mark in front, and events
 * go out as a script that calls into the page. Malformed input must come back as an empty or error
 * result, so the tests mostly probe the edges of what is accepted.
 */
#include "app/bridge/bridge_protocol.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using nlohmann::json;

TEST(BridgeMessage, ReadsTokenCommandAndArguments) {
  const auto r = parse_bridge_message(R"({"token":"t0k","cmd":"vault_get","args":{"id":"x"}})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->token, "t0k");
  EXPECT_EQ(r->command, "vault_get");
  EXPECT_EQ(r->args, json::parse(R"({"id":"x"})"));
}

TEST(BridgeMessage, MissingArgumentsBecomeAnEmptyObject) {
  const auto r = parse_bridge_message(R"({"cmd":"vault_lock"})");
  ASSERT_TRUE(r.has_value());
  // A missing token is no parse error either; it is read as an empty string.
  EXPECT_TRUE(r->token.empty());
  EXPECT_EQ(r->args, json::object());
}

TEST(BridgeMessage, MarksARawBytesBody) {
  const auto bytes = parse_bridge_message(R"({"cmd":"vault_get","bytes":true,"args":{"id":"x"}})");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->bytes_payload);
  // With the bytes mark set, arguments given in the same message are dropped.
  EXPECT_EQ(bytes->args, json::object());
  // Only the JSON value true sets the mark; the string "true" and the number 1 leave it off.
  for (const char* text : {R"({"cmd":"vault_get","args":{}})", R"({"cmd":"vault_get","bytes":"true"})",
                           R"({"cmd":"vault_get","bytes":1})", R"({"cmd":"vault_get","bytes":false})"}) {
    const auto r = parse_bridge_message(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_FALSE(r->bytes_payload) << text;
  }
}

TEST(BridgeMessage, RefusesWhatIsNotACall) {
  // Broken JSON, values that are not objects, and objects whose cmd is missing or not a string all
  // give no result.
  for (const char* text : {"", "null", "[]", R"("vault_lock")", R"({"cmd":5})", R"({"args":{}})", "{oops"}) {
    EXPECT_FALSE(parse_bridge_message(text).has_value()) << text;
  }
}

TEST(BridgeReplies, MarkTheErrorAndTheHandedAnswer) {
  const json app_error{{"code", "LOCKED"}, {"message", "Cofre bloqueado"}};
  // The mark precedes the JSON text: "!" for an error, "#" for the key of a handed answer. A plain
  // string is written as JSON too, so it keeps its quotes.
  EXPECT_EQ(reject_reply(app_error), "!" + app_error.dump());
  EXPECT_EQ(reject_reply("Command x not found"), R"(!"Command x not found")");
  EXPECT_EQ(handed_reply("0a1b"), "#0a1b");
  // Only a large answer is handed over; the reply carries the rest as written.
  EXPECT_FALSE(is_handed_answer(std::string(kHandedAnswerSize - 1, ' ')));
  // The limit itself already counts as large; one byte less does not.
  EXPECT_TRUE(is_handed_answer(std::string(kHandedAnswerSize, ' ')));
}

TEST(BridgeReplies, InvalidUtf8IsReplacedNotThrown) {
  // By default the JSON library throws when it writes invalid UTF-8. Here the byte 0xff must
  // become U+FFFD, which is EF BF BD, and substr(1) skips the error mark before parsing.
  EXPECT_NO_THROW({
    const auto text = reject_reply(std::string("bad \xff byte"));
    EXPECT_EQ(json::parse(text.substr(1)), "bad \xef\xbf\xbd byte");
  });
}

struct ListenCase {
  const char* args;
  bool ok;
  // The argument the error must name; empty for a case that is accepted.
  const char* fault_key;
};
// Makes a failing case show its JSON instead of the raw bytes of the struct.
void PrintTo(const ListenCase& c, std::ostream* os) { *os << c.args; }

class ListenArguments : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenArguments, AreCheckedInOrder) {
  const auto& c = GetParam();
  const auto r = parse_listen_args(json::parse(c.args));
  EXPECT_EQ(r.has_value(), c.ok) << c.args;
  if (!c.ok) {
    ASSERT_FALSE(r.has_value());
    // Only the start of the message is compared, so the detail after the colon may vary between
    // cases.
    EXPECT_TRUE(
        r.error().starts_with(std::string("invalid args `") + c.fault_key + "` for command `plugin:event|listen`: "))
        << r.error();
  }
}

// The target may be left out, but if given it must be an object of a known kind. The handler must
// be a whole number that fits 32 unsigned bits: 4294967296 is 2^32, the first value too large.
INSTANTIATE_TEST_SUITE_P(
    Table, ListenArguments,
    ::testing::Values(ListenCase{R"({"event":"vault-changed","target":{"kind":"any"},"handler":3})", true, ""},
                      ListenCase{R"({"event":"sync-status","handler":1})", true, ""},
                      ListenCase{R"({"event":"a/b:c_d","target":{"kind":"label","label":"main"},"handler":1})", true,
                                 ""},
                      ListenCase{R"({"target":{"kind":"any"},"handler":3})", false, "event"},
                      ListenCase{R"({"event":"bad name","handler":3})", false, "event"},
                      ListenCase{R"({"event":"","handler":3})", false, "event"},
                      ListenCase{R"({"event":7,"handler":3})", false, "event"},
                      ListenCase{R"({"event":"x","target":{"kind":"window"},"handler":3})", false, "target"},
                      ListenCase{R"({"event":"x","target":"main","handler":3})", false, "target"},
                      ListenCase{R"({"event":"x","target":{"kind":"any"}})", false, "handler"},
                      ListenCase{R"({"event":"x","handler":-1})", false, "handler"},
                      ListenCase{R"({"event":"x","handler":1.5})", false, "handler"},
                      ListenCase{R"({"event":"x","handler":4294967296})", false, "handler"}));

TEST(ListenArguments, MissingKeyUsesTheDispatcherWording) {
  // The empty object lacks the handler as well, so naming event in the error shows that it is
  // checked first.
  const auto r = parse_listen_args(json::object());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing "
            "required key event");
}

TEST(ListenArguments, KeepsTheTargetLabel) {
  const auto r =
      parse_listen_args(json::parse(R"({"event":"x","target":{"kind":"label","label":"main"},"handler":9})"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->window_label, "main");
  EXPECT_EQ(r->handler, 9u);
}

TEST(UnlistenArguments, NeedEventAndEventId) {
  const auto ok = parse_unlisten_args(json::parse(R"({"event":"vault-locked","eventId":12})"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->event, "vault-locked");
  EXPECT_EQ(ok->event_id, 12u);
  EXPECT_FALSE(parse_unlisten_args(json::parse(R"({"event":"vault-locked"})")).has_value());
  EXPECT_FALSE(parse_unlisten_args(json::parse(R"({"eventId":1})")).has_value());
  // A number written as a string is refused, not converted.
  EXPECT_FALSE(parse_unlisten_args(json::parse(R"({"event":"x","eventId":"1"})")).has_value());
}

TEST(EventDelivery, ScriptCarriesHandlerAndTheEventAsJson) {
  // The payload goes in as finished JSON text. This one holds both kinds of quote and a closing
  // script tag, which must survive the trip unchanged.
  const auto script = event_delivery_script(4, "sync-status", 2, R"({"state":"ok","msg":"a'\"</script>"})");
  const std::string prefix = "window.__TESSARY__.__deliver(4, ";
  ASSERT_TRUE(script.starts_with(prefix)) << script;
  ASSERT_TRUE(script.ends_with(");"));
  // Cuts away the call's opening and the two closing characters, leaving the event object alone.
  const auto data = json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
  EXPECT_EQ(data["event"], "sync-status");
  EXPECT_EQ(data["id"], 2);
  EXPECT_EQ(data["payload"]["msg"], "a'\"</script>");
  // Sent as written: the members keep their order.
  EXPECT_NE(script.find(R"("payload":{"state":"ok","msg")"), std::string::npos) << script;
}

}  // namespace
}  // namespace tessary::app
