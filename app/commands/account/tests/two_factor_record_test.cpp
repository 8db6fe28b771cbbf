/*
 * Parses JSON literals and hands them to read_two_factor, checking its three outcomes: a filled
 * record, an empty optional for null, and an error whose text is compared exactly. Both the object
 * and the array form are read.
 */
#include "app/commands/account/two_factor_record.h"

#include <cstdint>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessary::app::commands {
namespace {

using nlohmann::json;

TEST(TwoFactorReader, FormsAndRefusals) {
  auto read = [](const char* text) {
    json value = json::parse(text);
    return read_two_factor(value);
  };
  auto object = read(R"({"token":"123456","provider":0})");
  // The outer has_value says the read succeeded, the inner one that a record was there; null
  // further down passes the first and fails the second.
  ASSERT_TRUE(object.has_value() && object->has_value());
  EXPECT_EQ((*object)->provider, 0);
  EXPECT_EQ((*object)->token, "123456");
  EXPECT_FALSE((*object)->remember);
  auto array = read(R"([0,"123456",true])");
  ASSERT_TRUE(array.has_value() && array->has_value());
  EXPECT_TRUE((*array)->remember);
  // The lowest signed 64-bit number must be accepted, while the refusals below hold
  // 9223372036854775808, one past the highest.
  auto extreme = read(R"([-9223372036854775808,"t"])");
  ASSERT_TRUE(extreme.has_value() && extreme->has_value());
  EXPECT_EQ((*extreme)->provider, INT64_MIN);
  auto none = read("null");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  const std::pair<const char*, const char*> refusals[] = {
      {"{}", "missing field `provider`"},
      {R"({"provider":1.5,"token":"t"})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"provider":9223372036854775808,"token":"t"})", "invalid value: integer `9223372036854775808`, expected i64"},
      {"[0]", "invalid length 1, expected struct TwoFactor with 3 elements"},
      {R"([0,"t",true,1])", "invalid length 4, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct TwoFactor"},
  };
  for (const auto& [text, fault] : refusals) {
    auto r = read(text);
    // Stops before error() is asked of a result that has none.
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), fault);
  }
}

}  // namespace
}  // namespace tessary::app::commands
