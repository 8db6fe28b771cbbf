/*
 * Sends JSON arguments through a real Dispatcher to the two generator commands and checks the
 * secrets and refusals that come back. The fixture's `run` makes the call, `generated` expects a
 * secret and `rejected` expects a refusal. Because the output is random, the tests check its
 * length, its characters or its number of separators, while refusals are compared word for word.
 */
#include "app/commands/generator/generator_commands.h"

#include <algorithm>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/tests/support/recorded_call.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::call_of;

class GeneratorCommands : public ::testing::Test {
 protected:
  // Runs a generator through the real table, synchronously.
  std::shared_ptr<Answer> run(const std::string& command, const std::string& args_json) {
    // Shared with the call, which fills it in when the command answers.
    auto answer = std::make_shared<Answer>();
    auto call = call_of(command, json::parse(args_json), answer);
    EXPECT_TRUE(dispatcher.dispatch(call));
    // The count is read with no waiting in between, so it is 1 only if the command answered
    // exactly once and on this thread.
    EXPECT_EQ(answer->count, 1) << "answered before dispatch returned";
    return answer;
  }
  std::string generated(const std::string& command, const std::string& args_json) {
    auto answer = run(command, args_json);
    // The streamed text is evaluated only when the check fails, so `rejected` is not dereferenced
    // while it is empty.
    EXPECT_FALSE(answer->rejected) << args_json << " -> " << answer->rejected->dump();
    // After a rejection the caller gets an empty string, and its own check fails instead of the
    // test reading a missing answer.
    if (!answer->resolved) return {};
    return json::parse(*answer->resolved).get<std::string>();
  }
  json rejected(const std::string& command, const std::string& args_json) {
    auto answer = run(command, args_json);
    EXPECT_FALSE(answer->resolved) << args_json;
    // If the command did not reject, this is a JSON null, which matches none of the expected
    // refusals.
    return answer->rejected.value_or(json());
  }

  // Declared before the dispatcher, which is built from it: members are constructed in this order
  // and destroyed in reverse, so the runtime outlives its user.
  Runtime runtime{1, 1};
  Dispatcher dispatcher{runtime};
};

std::string password_args(const std::string& options) { return R"({"options":)" + options + "}"; }

TEST_F(GeneratorCommands, PasswordLengthBounds) {
  // 5 and 128 are the ends of the accepted range; the next loop takes the values just outside, 4
  // and 129, and zero.
  for (int length : {5, 20, 128}) {
    const auto p = generated("generate_password",
                             password_args(R"({"length":)" + std::to_string(length) +
                                           R"(,"uppercase":true,"lowercase":true,"digits":true,"symbols":true})"));
    EXPECT_EQ(p.size(), static_cast<std::size_t>(length));
  }
  for (int length : {4, 129, 0}) {
    EXPECT_EQ(rejected("generate_password",
                       password_args(R"({"length":)" + std::to_string(length) +
                                     R"(,"uppercase":true,"lowercase":true,"digits":true,"symbols":true})")),
              json::parse(R"({"code":"INVALID_INPUT","message":"O tamanho deve ficar entre 5 e 128"})"));
  }
}

TEST_F(GeneratorCommands, PasswordOptionForms) {
  // All four classes off still generates; array forms of five and six.
  const auto all_off = generated(
      "generate_password",
      password_args(R"({"length":12,"uppercase":false,"lowercase":false,"digits":false,"symbols":false,"extra":[]})"));
  EXPECT_EQ(all_off.size(), 12u);
  // Five values leave avoidAmbiguous at its default; the sixth, in the next line, sets it.
  EXPECT_EQ(generated("generate_password", password_args("[9,true,false,true,false]")).size(), 9u);
  EXPECT_EQ(generated("generate_password", password_args("[9,true,false,true,false,true]")).size(), 9u);
  const auto digits_only =
      generated("generate_password", password_args(R"({"length":30,"uppercase":false,"lowercase":false,"digits":true,)"
                                                   R"("symbols":false,"avoidAmbiguous":true})"));
  EXPECT_EQ(digits_only.find_first_not_of("0123456789"), std::string::npos) << digits_only;
}

struct Refusal {
  const char* options;
  const char* fault;
};

TEST_F(GeneratorCommands, PasswordOptionRefusals) {
  const std::string prefix = "invalid args `options` for command `generate_password`: ";
  // When several fields are missing, the first in layout order is named: without length, lowercase
  // and symbols the fault is `length`, and once length is given it is `lowercase`. An array of
  // four is too short, although the message speaks of 6 elements where five would do.
  const Refusal cases[] = {
      {R"({"length":20,"uppercase":true,"lowercase":true,"digits":true,"symbols":true,"avoidAmbiguous":null})",
       "invalid type: null, expected a boolean"},
      {R"({"length":20.0,"uppercase":true,"lowercase":true,"digits":true,"symbols":true})",
       "invalid type: floating point `20.0`, expected u64"},
      {R"({"length":-1,"uppercase":true,"lowercase":true,"digits":true,"symbols":true})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"length":"20","uppercase":true,"lowercase":true,"digits":true,"symbols":true})",
       R"(invalid type: string "20", expected u64)"},
      {R"({"uppercase":true,"digits":true})", "missing field `length`"},
      {R"({"length":8,"uppercase":true,"digits":true})", "missing field `lowercase`"},
      {"[8,true,true,true]", "invalid length 4, expected struct PasswordOptions with 6 elements"},
      {"[8,true,true,true,true,true,true]", "invalid length 7, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct PasswordOptions"},
      {"20", "invalid type: integer `20`, expected struct PasswordOptions"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejected("generate_password", password_args(c.options)), json(prefix + c.fault)) << c.options;
  }
  // Leaving out `options` altogether has its own message, different from passing null.
  EXPECT_EQ(rejected("generate_password", "{}"),
            json("invalid args `options` for command `generate_password`: command generate_password missing required "
                 "key options"));
}

TEST_F(GeneratorCommands, PassphraseWordBoundsAndForms) {
  for (int words : {3, 20}) {
    const auto p = generated("generate_passphrase",
                             password_args(R"({"words":)" + std::to_string(words) +
                                           R"(,"separator":"-","capitalize":false,"includeNumber":false})"));
    // Three words are joined by two separators. The count works because the number is switched off
    // and as long as no word contains a hyphen itself.
    EXPECT_EQ(static_cast<int>(std::count(p.begin(), p.end(), '-')), words - 1) << p;
  }
  // The values just outside the accepted range of 3 to 20.
  for (int words : {2, 21}) {
    EXPECT_EQ(
        rejected("generate_passphrase", password_args(R"({"words":)" + std::to_string(words) +
                                                      R"(,"separator":"-","capitalize":true,"includeNumber":true})")),
        json::parse(R"({"code":"INVALID_INPUT","message":"Use de 3 a 20 palavras"})"));
  }
  EXPECT_FALSE(generated("generate_passphrase", password_args(R"([4,"",true,true])")).empty());
}

TEST_F(GeneratorCommands, PassphraseOptionRefusals) {
  const std::string prefix = "invalid args `options` for command `generate_passphrase`: ";
  // All four fields are required here, so an array must have exactly four values, and a null
  // separator is refused as the wrong type instead of counting as absent.
  const Refusal cases[] = {
      {R"({"words":4,"capitalize":true,"includeNumber":true})", "missing field `separator`"},
      {R"({"words":4,"separator":null,"capitalize":true,"includeNumber":true})",
       "invalid type: null, expected a string"},
      {R"([4,"-",true])", "invalid length 3, expected struct PassphraseOptions with 4 elements"},
      {R"([4,"-",true,true,1])", "invalid length 5, expected fewer elements in array"},
      {R"("x")", R"(invalid type: string "x", expected struct PassphraseOptions)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejected("generate_passphrase", password_args(c.options)), json(prefix + c.fault)) << c.options;
  }
}

}  // namespace
}  // namespace tessary::app::commands
