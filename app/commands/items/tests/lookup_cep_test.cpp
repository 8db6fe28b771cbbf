/*
 * Runs the lookup_cep command against two local servers that play the first and second postal code
 * services. CepWorld points the state's service settings at them, and the tests script their
 * replies, call lookup and check both the answer text and which server was asked. The expected
 * path is: reduce the input to its digits, ask the first service, ask the second when the first
 * gives no usable address, and answer null when neither does. Bad input is refused before a
 * request goes out.
 */
#include "app/commands/items/lookup_cep.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/tests/app_state_fixture.h"
#include "tests/support/account_server.h"

// A namespace of its own: the dispatcher test has stand-ins named after commands.
namespace tessary::app::commands::cep_test {
namespace {

using nlohmann::json;
using tessary::test::AccountServer;
using tessary::test::AccountServerOptions;
using tessary::test::Reply;

constexpr const char* kFirstPath = "/ws/01310900/json/";
constexpr const char* kSecondPath = "/api/cep/v2/01310900";

const json kFirstAddress = {{"cep", "01310-900"},
                            {"logradouro", "Avenida Paulista"},
                            {"bairro", "Bela Vista"},
                            {"localidade", "São Paulo"},
                            {"uf", "SP"}};
// The first service's member names are mapped to English ones. The second address below is spelled
// differently (Av., Sao), so the answer text alone tells which service it came from.
constexpr const char* kFirstAnswer =
    R"({"street":"Avenida Paulista","neighborhood":"Bela Vista","city":"São Paulo","state":"SP"})";
const json kSecondAddress = {
    {"street", "Av. Paulista"}, {"neighborhood", "Bela Vista"}, {"city", "Sao Paulo"}, {"state", "SP"}};
constexpr const char* kSecondAnswer =
    R"({"street":"Av. Paulista","neighborhood":"Bela Vista","city":"Sao Paulo","state":"SP"})";

// base is a copy, so the shared address constants stay unchanged. update replaces members that
// exist and adds those that don't.
json with(json base, const json& changes) {
  base.update(changes);
  return base;
}

// Both lookup services as local HTTPS doubles; the state asks them instead
// of the public ones.
struct CepWorld {
  ::tessary::app::test::AppWorld w;
  AccountServer first;
  AccountServer second;

  CepWorld() { point_at(first.base_url(), second.base_url()); }

  void point_at(std::string first_base, std::string second_base,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5'000)) {
    // All settings are replaced at once, so a later call without a timeout goes back to 5 seconds.
    // One CA file serves both doubles.
    w.state.services().lock()->cep =
        CepServices{std::move(first_base), std::move(second_base), first.ca_file(), timeout};
  }

  CommandAnswer lookup(json cep) {
    // The argument is taken as any JSON value, so that tests can also send something other than a
    // string.
    CommandArgs args("lookup_cep", json{{"cep", std::move(cep)}});
    return ::tessary::app::commands::lookup_cep(&w.state, args);
  }

  [[nodiscard]] std::size_t requests() const { return first.request_count() + second.request_count(); }
};

// A base address where nothing listens.
std::string dead_base() {
  AccountServer gone;
  // The address is read before the local server is destroyed on return, so it names a port that
  // has just been closed.
  return gone.base_url();
}

TEST(LookupCep, SeparatorsAndLettersAreDroppedAndTheFirstServiceAnswers) {
  CepWorld c;
  // No session and no open store: the command must work while the vault is locked.
  ASSERT_EQ(c.w.state.sessions().current(), nullptr);
  ASSERT_FALSE(c.w.state.store_slot().current());
  c.first.on("GET", kFirstPath, Reply::json(200, kFirstAddress));
  // Each input holds the same digits in the same order; "cep 01310 e 900, SP" also comes down to
  // 01310900.
  const char* inputs[] = {"01310-900", "01.310-900", "cep 01310 e 900, SP", "01310900"};
  for (const char* input : inputs) {
    const auto answer = c.lookup(input);
    ASSERT_TRUE(answer) << input << ": " << answer.error().dump();
    EXPECT_EQ(*answer, kFirstAnswer) << input;
  }
  const auto seen = c.first.requests_to("GET", kFirstPath);
  ASSERT_EQ(seen.size(), std::size(inputs));
  // Four inputs make four requests: an answer isn't kept for the next lookup.
  EXPECT_EQ(c.first.request_count(), std::size(inputs));
  EXPECT_EQ(seen[0].header("User-Agent"), "TessaryDesktop/1.0.4");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(c.second.request_count(), 0u);
}

TEST(LookupCep, AnythingButEightAsciiDigitsIsRefusedWithoutARequest) {
  CepWorld c;
  // Only ASCII digits count. The mixed case has eight digit characters, but the full-width one is
  // dropped and seven remain. Nine digits are refused, not cut to eight.
  const char* inputs[] = {
      "0131010",                                           // seven
      "013109000",                                         // nine
      "\uFF10\uFF11\uFF13\uFF11\uFF10\uFF11\uFF10\uFF10",  // full-width
      "\u0660\u0661\u0663\u0661\u0660\u0661\u0660\u0660",  // Arabic-Indic
      "0131010\uFF10",                                     // seven ASCII and one full-width
      "",
      "-.-",
  };
  for (const char* input : inputs) {
    const auto answer = c.lookup(input);
    ASSERT_FALSE(answer) << input;
    EXPECT_EQ(answer.error(), AppError::make("INVALID_INPUT", "Digite um CEP com 8 dígitos").serialize()) << input;
  }
  EXPECT_EQ(c.requests(), 0u);
}

TEST(LookupCep, ACepThatIsNotAStringIsTheArgumentReadersRefusal) {
  CepWorld c;
  for (const json& cep : {json(1310100), json(nullptr), json::array({"01310900"})}) {
    const auto answer = c.lookup(cep);
    ASSERT_FALSE(answer) << cep.dump();
    // Only the kind of the error is checked here, not its wording.
    EXPECT_TRUE(answer.error().is_string()) << answer.error().dump();
  }
  EXPECT_EQ(c.requests(), 0u);
}

TEST(LookupCep, AnUnusableFirstAnswerAsksTheSecondService) {
  // One reason each for not using the first answer. The marker wins over a complete address, both
  // as true and as the text "true", a blank city may hold a no-break space, and a 404 is refused
  // although its body is a valid address.
  const struct {
    const char* name;
    Reply reply;
  } cases[] = {
      {"erro true", Reply::json(200, json{{"erro", true}})},
      {"erro text true", Reply::json(200, json{{"erro", "true"}})},
      {"erro beside an address", Reply::json(200, with(kFirstAddress, json{{"erro", true}}))},
      {"erro text beside an address", Reply::json(200, with(kFirstAddress, json{{"erro", "true"}}))},
      {"blank localidade", Reply::json(200, with(kFirstAddress, json{{"localidade", " \t\u00A0"}}))},
      {"localidade not a string", Reply::json(200, with(kFirstAddress, json{{"localidade", 7}}))},
      {"no localidade", Reply::json(200, json{{"logradouro", "Rua"}, {"uf", "SP"}})},
      {"an array", Reply::json(200, json::array({kFirstAddress}))},
      {"404 with an address", Reply::json(404, kFirstAddress)},
      {"HTML", Reply::text(200, "<html>São Paulo</html>", "text/html")},
      {"empty body", Reply::empty(200)},
      {"connection dropped", Reply::dropped()},
  };
  for (const auto& k : cases) {
    // A fresh world for each case starts the request counts at zero and drops the earlier replies.
    CepWorld c;
    c.first.on("GET", kFirstPath, k.reply);
    // The refusal marker is the first service's alone.
    c.second.on("GET", kSecondPath, Reply::json(200, with(kSecondAddress, json{{"erro", true}})));
    const auto answer = c.lookup("01310-900");
    ASSERT_TRUE(answer) << k.name;
    EXPECT_EQ(*answer, kSecondAnswer) << k.name;
    // The first service is asked once; even a dropped connection isn't tried again.
    EXPECT_EQ(c.first.request_count(), 1u) << k.name;
    EXPECT_EQ(c.second.requests_to("GET", kSecondPath).size(), 1u) << k.name;
  }
}

TEST(LookupCep, AFalseRefusalMarkerDoesNotCount) {
  // Only true and "true" mark a refusal. The number 1 and the text "false" don't, so the address
  // beside them is used.
  for (const json& marker : {json(false), json("false"), json(nullptr), json(1)}) {
    CepWorld c;
    c.first.on("GET", kFirstPath, Reply::json(200, with(kFirstAddress, json{{"erro", marker}})));
    const auto answer = c.lookup("01310900");
    ASSERT_TRUE(answer) << marker.dump();
    EXPECT_EQ(*answer, kFirstAnswer) << marker.dump();
    EXPECT_EQ(c.second.request_count(), 0u) << marker.dump();
  }
}

TEST(LookupCep, AnUnreachableOrNonHttpsFirstServiceFallsToTheSecond) {
  AccountServer plain(AccountServerOptions{.tls = false});
  plain.on("GET", kFirstPath, Reply::json(200, kFirstAddress));
  for (const std::string& first_base : {dead_base(), plain.base_url()}) {
    CepWorld c;
    c.point_at(first_base, c.second.base_url());
    c.second.on("GET", kSecondPath, Reply::json(200, kSecondAddress));
    const auto answer = c.lookup("01310900");
    ASSERT_TRUE(answer) << first_base;
    EXPECT_EQ(*answer, kSecondAnswer) << first_base;
  }
  // The plain server holds a good address, so the count shows that its http base was rejected
  // before a request was sent.
  EXPECT_EQ(plain.request_count(), 0u);
}

TEST(LookupCep, NeitherServiceKnowingTheCodeIsNullNotAnError) {
  const struct {
    const char* name;
    Reply second;
  } cases[] = {
      {"second 404", Reply::json(404, kSecondAddress)},
      {"second blank city", Reply::json(200, with(kSecondAddress, json{{"city", "  "}}))},
      {"second without city", Reply::json(200, json{{"street", "Rua"}, {"state", "SP"}})},
      {"second not an object", Reply::json(200, json("Sao Paulo"))},
      {"second dropped", Reply::dropped()},
  };
  for (const auto& k : cases) {
    CepWorld c;
    c.first.on("GET", kFirstPath, Reply::json(200, json{{"erro", true}}));
    c.second.on("GET", kSecondPath, k.second);
    const auto answer = c.lookup("01310900");
    ASSERT_TRUE(answer) << k.name;
    EXPECT_EQ(*answer, "null") << k.name;
    EXPECT_EQ(c.requests(), 2u) << k.name;
  }
  CepWorld both_dead;
  both_dead.point_at(dead_base(), dead_base());
  // Two unreachable services give the same null as an unknown code, so the caller can't tell an
  // outage from a code that doesn't exist.
  EXPECT_EQ(both_dead.lookup("01310900"), answer_null());
}

TEST(LookupCep, HttpServiceAddressesAreNeverAsked) {
  AccountServer plain(AccountServerOptions{.tls = false});
  plain.on("GET", kFirstPath, Reply::json(200, kFirstAddress));
  plain.on("GET", kSecondPath, Reply::json(200, kSecondAddress));
  CepWorld c;
  c.point_at(plain.base_url(), plain.base_url());
  EXPECT_EQ(c.lookup("01310900"), answer_null());
  EXPECT_EQ(plain.request_count(), 0u);
  EXPECT_EQ(c.requests(), 0u);
}

TEST(LookupCep, ValuesAreTrimmedAndNonTextsAreEmpty) {
  // Trimming also covers U+00A0 and U+3000. Only the city is required: a missing or non-text
  // street, neighborhood or state becomes an empty text, as uf 26 does.
  const struct {
    const char* name;
    bool first_refuses;
    json answer;
    const char* expected;
  } cases[] = {
      {"first, uf a number", false,
       json{{"logradouro", " \tRua da Aurora\n"},
            {"bairro", "\u00A0Boa Vista\u3000"},
            {"localidade", "  Recife "},
            {"uf", 26}},
       R"({"street":"Rua da Aurora","neighborhood":"Boa Vista","city":"Recife","state":""})"},
      {"first, members missing", false, json{{"localidade", "Recife"}},
       R"({"street":"","neighborhood":"","city":"Recife","state":""})"},
      {"second, null and object members", true,
       json{{"street", nullptr}, {"neighborhood", json::object()}, {"city", " Recife\r\n"}, {"state", " PE "}},
       R"({"street":"","neighborhood":"","city":"Recife","state":"PE"})"},
  };
  for (const auto& k : cases) {
    CepWorld c;
    c.first.on("GET", kFirstPath,
               k.first_refuses ? Reply::json(200, json{{"erro", true}}) : Reply::json(200, k.answer));
    c.second.on("GET", kSecondPath, Reply::json(200, k.answer));
    const auto answer = c.lookup("01310900");
    ASSERT_TRUE(answer) << k.name;
    EXPECT_EQ(*answer, k.expected) << k.name;
  }
}

TEST(LookupCep, AServiceSlowerThanTheTimeOutGivesNoAnswer) {
  CepWorld c;
  // A short limit for the test; the program's own is 5 s.
  c.point_at(c.first.base_url(), c.second.base_url(), std::chrono::milliseconds(300));
  Reply slow = Reply::json(200, kFirstAddress);
  // The delay of 1500 ms is well over the 300 ms limit. The second service's answer is still
  // taken, so the limit isn't one budget shared by both requests.
  slow.delay = std::chrono::milliseconds(1'500);
  c.first.on("GET", kFirstPath, slow);
  c.second.on("GET", kSecondPath, Reply::json(200, kSecondAddress));
  const auto answer = c.lookup("01310900");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, kSecondAnswer);
}

TEST(LookupCep, TheDefaultsAreThePublicHttpsServicesWithTheFiveSecondLimit) {
  const CepServices defaults;
  EXPECT_EQ(defaults.first_base, "https://viacep.com.br");
  EXPECT_EQ(defaults.second_base, "https://brasilapi.com.br");
  EXPECT_TRUE(defaults.ca_file.empty());
  EXPECT_EQ(defaults.request_timeout, std::chrono::seconds(5));
  ::tessary::app::test::AppWorld w;
  // A new state starts with these defaults, which is why CepWorld must replace them before a
  // lookup.
  EXPECT_EQ(w.state.services().get().cep.first_base, defaults.first_base);
  const CommandEntry* entry = find_command(command_table(), "lookup_cep");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->run, &::tessary::app::commands::lookup_cep);
}

}  // namespace
}  // namespace tessary::app::commands::cep_test
