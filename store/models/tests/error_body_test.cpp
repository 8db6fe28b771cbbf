/*
 * Gives whole texts to read_error_body and compares either the filled ErrorBody or the error that
 * comes back. Accepted texts are checked member by member, or against a default ErrorBody where
 * nothing may be set. Refused texts sit in a table that drives one test body, so a new fault is a
 * new row with its expected wording.
 */
#include "store/models/error_body.h"

#include <gtest/gtest.h>

namespace tessary::store {
namespace {

TEST(ErrorBodyRead, EmptyObjectHasEveryMemberAbsent) {
  auto body = read_error_body(" {} \n");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, ErrorBody{});
}

// The unknown key Other comes twice and is skipped both times, whereas a known key given twice is
// refused, as the `message` row of the failing table shows.
TEST(ErrorBodyRead, ReadsEveryMemberAndSkipsUnknownOnes) {
  auto body = read_error_body(
      R"({"error":"CIPHER_CONFLICT","error_description":"d","message":"m","Other":{"x":[1,{"y":null}]},)"
      R"("TwoFactorProviders":[0,1,-1],"TwoFactorProviders2":{"0":null,"1":{"Email":"a@b"}},)"
      R"("memberships":[{"id":"i","name":"n","slug":"s"},{"slug":"t","id":null},["j","k","u"]],)"
      R"("cipher":{"Type":1,"Name":"n"},"Other":1})");
  ASSERT_TRUE(body.has_value()) << body.error().message();
  EXPECT_EQ(body->error, "CIPHER_CONFLICT");
  EXPECT_EQ(body->error_description, "d");
  EXPECT_EQ(body->message, "m");
  EXPECT_EQ(body->two_factor_providers, (std::vector<std::int64_t>{0, 1, -1}));
  // Compared as a parsed JSON value, so the null under "0" must be kept and not dropped.
  EXPECT_EQ(body->two_factor_providers2, nlohmann::json::parse(R"({"0":null,"1":{"Email":"a@b"}})"));
  ASSERT_TRUE(body->memberships.has_value());
  // The braces hold id, name, slug. The second entry has a null id and no name, and both become
  // nullopt; the third comes from an array whose values are taken by place.
  EXPECT_EQ(*body->memberships,
            (std::vector<Membership>{{"i", "n", "s"}, {std::nullopt, std::nullopt, "t"}, {"j", "k", "u"}}));
  EXPECT_EQ(body->cipher, nlohmann::json::parse(R"({"Type":1,"Name":"n"})"));
}

TEST(ErrorBodyRead, NullMembersAreAbsent) {
  auto body = read_error_body(
      R"({"error":null,"message":null,"TwoFactorProviders":null,"TwoFactorProviders2":null,"memberships":null,"cipher":null})");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, ErrorBody{});
}

// Four values are enough: the later members may be left off the end. The null holds the second
// place; without it "m" would be read as error_description.
TEST(ErrorBodyRead, ArrayFormStandsForTheMembersInOrder) {
  auto body = read_error_body(R"(["e",null,"m",[2]])");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->error, "e");
  EXPECT_EQ(body->message, "m");
  EXPECT_EQ(body->two_factor_providers, std::vector<std::int64_t>{2});
}

struct BadBody {
  std::string text;
  std::string description;
};

class ErrorBodyFails : public testing::TestWithParam<BadBody> {};

TEST_P(ErrorBodyFails, WithTheReadersMessage) {
  auto body = read_error_body(GetParam().text);
  ASSERT_FALSE(body.has_value()) << GetParam().text;
  // The description leaves out line and column, so the rows need no positions; the next check asks
  // just that one was recorded.
  EXPECT_EQ(body.error().description, GetParam().description) << GetParam().text;
  EXPECT_TRUE(body.error().has_position());
}

// A slug is required, so leaving it out and giving null fail with different words.
// 9223372036854775808 is one above the i64 maximum: still an integer, hence "invalid value" and
// not "invalid type". The array with eight values fails at the last, since ErrorBody takes seven.
INSTANTIATE_TEST_SUITE_P(
    ErrorBodyRead, ErrorBodyFails,
    testing::Values(BadBody{"", "EOF while parsing a value"}, BadBody{"<html>Bad Gateway</html>", "expected value"},
                    BadBody{"{} x", "trailing characters"},
                    BadBody{R"({"error":5})", "invalid type: integer `5`, expected a string"},
                    BadBody{R"({"message":"a","message":"b"})", "duplicate field `message`"},
                    BadBody{R"({"memberships":[{"id":"x"}]})", "missing field `slug`"},
                    BadBody{R"({"memberships":[{"slug":null}]})", "invalid type: null, expected a string"},
                    BadBody{R"({"memberships":"x"})", R"(invalid type: string "x", expected a sequence)"},
                    BadBody{R"({"memberships":[1]})", "invalid type: integer `1`, expected struct Membership"},
                    BadBody{R"({"memberships":[["i"]]})",
                            "invalid length 1, expected struct Membership with 3 elements"},
                    BadBody{R"({"TwoFactorProviders":[1.5]})", "invalid type: floating point `1.5`, expected i64"},
                    BadBody{R"({"TwoFactorProviders":[9223372036854775808]})",
                            "invalid value: integer `9223372036854775808`, expected i64"},
                    BadBody{R"({"TwoFactorProviders":[null]})", "invalid type: null, expected i64"},
                    BadBody{R"({"TwoFactorProviders":{}})", "invalid type: map, expected a sequence"},
                    BadBody{R"("x")", R"(invalid type: string "x", expected struct ErrorBody)"},
                    BadBody{R"(["a","b","c",[],null,[],null,1])", "trailing characters"},
                    BadBody{R"({"cipher":)" + std::string(500, '['), "recursion limit exceeded"}));

}  // namespace
}  // namespace tessary::store
