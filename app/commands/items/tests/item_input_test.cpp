/*
 * Checks how the JSON argument of an item command becomes a vault::ItemInput, or a refusal with an
 * exact message. The tests hand a text to read, which parses it and passes the value to
 * read_item_input; refusal builds on read and keeps only the error message. Accepted inputs are
 * then checked member by member, in object form and in positional array form.
 */
#include "app/commands/items/item_input.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tessary::app::commands {
namespace {

using nlohmann::json;

constexpr const char* kPayload = R"({"Type":1,"Name":"Banco","Login":{"Username":"ana"}})";

store::JsonResult<vault::ItemInput> read(const std::string& text) {
  // The parsed value dies when this function returns, so the result must own its texts: the tests
  // compare names and ids after that point.
  json value = json::parse(text);
  return read_item_input(value);
}

std::string refusal(const std::string& text) {
  auto r = read(text);
  EXPECT_FALSE(r.has_value()) << text;
  // An accepted input has no error to read, so the recorded failure is followed by an empty text
  // and the loop over the cases goes on.
  return r ? std::string() : r.error().message();
}

TEST(ItemInput, DataAloneTakesTheDefaults) {
  auto input = read(std::string(R"({"data":)") + kPayload + "}");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  EXPECT_FALSE(input->folderId);
  EXPECT_FALSE(input->organizationId);
  EXPECT_TRUE(input->collectionIds.empty());
  EXPECT_FALSE(input->relocate);
  EXPECT_EQ(input->data.type, 1);
  EXPECT_EQ(input->data.name, std::string_view("Banco"));
  ASSERT_TRUE(input->data.login);
  EXPECT_EQ(input->data.login->username, std::string_view("ana"));
  EXPECT_FALSE(input->data.edit);
}

TEST(ItemInput, ValuesAreTakenAsSent) {
  // FolderId with a capital F holds a number, which folderId would refuse; the input passes
  // because keys match exactly and unknown ones are skipped. The empty folderId stays a present
  // empty text, unlike the null organizationId.
  auto input = read(std::string(R"({"folderId":"","organizationId":null,"collectionIds":["c","c"],)") +
                    R"("relocate":true,"FolderId":5,"extra":{},"data":)" + R"({"Type":2,"Name":"n","Edit":false}})");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  EXPECT_EQ(input->folderId, std::optional<std::string>(""));
  EXPECT_FALSE(input->organizationId);
  EXPECT_EQ(input->collectionIds, (std::vector<std::string>{"c", "c"}));
  EXPECT_TRUE(input->relocate);
  EXPECT_EQ(input->data.edit, std::optional<bool>(false));
  auto null_edit = read(R"({"data":{"Type":2,"Name":"n","Edit":null}})");
  ASSERT_TRUE(null_edit.has_value());
  EXPECT_FALSE(null_edit->data.edit);
}

TEST(ItemInput, Refusals) {
  // Each pair is a whole argument and its exact message. In array form only data, at index 4,
  // lacks a default once an element is there: [null] fails with length 4, the empty array with
  // length 0, and [5] fails on its first element before any length counts.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"folderId":"f"})", "missing field `data`"},
      {"null", "invalid type: null, expected struct ItemInput"},
      {R"("{\"data\":1}")", R"(invalid type: string "{\"data\":1}", expected struct ItemInput)"},
      {"true", "invalid type: boolean `true`, expected struct ItemInput"},
      {std::string(R"({"relocate":null,"data":)") + kPayload + "}", "invalid type: null, expected a boolean"},
      {std::string(R"({"collectionIds":null,"data":)") + kPayload + "}", "invalid type: null, expected a sequence"},
      {std::string(R"({"collectionIds":[1],"data":)") + kPayload + "}", "invalid type: integer `1`, expected a string"},
      // folderId comes before relocate in byte order.
      {std::string(R"({"relocate":1,"folderId":2,"data":)") + kPayload + "}",
       "invalid type: integer `2`, expected a string"},
      // collectionIds comes before data: its fault wins over a bad payload.
      {R"({"data":5,"collectionIds":{}})", "invalid type: map, expected a sequence"},
      // The payload's keys are exact: camelCase ones are skipped.
      {R"({"data":{"type":1,"name":"x"}})", "missing field `Type`"},
      {R"({"data":{"Type":1}})", "missing field `Name`"},
      {R"({"data":null})", "invalid type: null, expected struct CipherData"},
      {R"({"data":{"Type":1.0,"Name":"x"}})", "invalid type: floating point `1.0`, expected i64"},
      {"[]", "invalid length 0, expected struct ItemInput with 5 elements"},
      {"[null]", "invalid length 4, expected struct ItemInput with 5 elements"},
      {R"([null,null,[],false])", "invalid length 4, expected struct ItemInput with 5 elements"},
      {R"([5])", "invalid type: integer `5`, expected a string"},
      {std::string(R"([null,null,[],false,)") + kPayload + ",1]", "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(refusal(text), expected) << text;
}

TEST(ItemInput, ArrayFormReadsLikeTheObject) {
  // The positions stand for the two ids, collectionIds, relocate and data.
  auto input = read(std::string(R"([null,null,[],false,)") + kPayload + "]");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  EXPECT_FALSE(input->folderId);
  EXPECT_TRUE(input->collectionIds.empty());
  EXPECT_EQ(input->data.name, std::string_view("Banco"));
}

}  // namespace
}  // namespace tessary::app::commands
