/*
 * Checks how an already parsed JSON value becomes a cipher record, and how object keys get their
 * first letter raised on the way. Two tables drive CipherData::from_value: one expects a refusal
 * with a given message, the other writes the record back with cipher_data_to_json and compares the
 * text. The key helpers are then tested alone, on single keys and on whole nested values. The last
 * tests cover from_exact_value, which does not raise keys and so ignores camelCase ones, and
 * read_u64, which reads a single number.
 */
#include <string>

#include <gtest/gtest.h>

#include "store/models/cipher_data.h"
#include "store/models/json_struct_reader.h"
#include "store/models/key_capitalization.h"
#include "store/models/tests/payload_samples.h"

namespace tessary::store {
namespace {

using nlohmann::json;

// A parsed value from literal JSON text (nlohmann keeps the last of two
// repeated keys, which these cases never use).
json parsed(const std::string& text) { return json::parse(text); }

// The description is the whole message, character for character, so a change of wording in a
// reader must be matched here.
struct BadValue {
  std::string text;
  std::string description;
};

class FromValueFails : public testing::TestWithParam<BadValue> {};

// A parsed value keeps no line or column of its source text, so message() must give the bare
// description with nothing added.
TEST_P(FromValueFails, WithTheExactMessageAndNoPosition) {
  const json value = parsed(GetParam().text);
  auto data = CipherData::from_value(value);
  // Stops the case here if a record came back, because error() is only meaningful on a failed
  // result.
  ASSERT_FALSE(data.has_value()) << GetParam().text;
  EXPECT_EQ(data.error().description, GetParam().description) << GetParam().text;
  EXPECT_FALSE(data.error().has_position());
  EXPECT_EQ(data.error().message(), GetParam().description);
}

// When both required members are missing, Type is the one reported. TYPE and NAME already start
// with a capital, so they stay as they are and match nothing. 9223372036854775808 is one above the
// largest i64, which makes it an invalid value, while 1.0 is an invalid type. Arrays are read by
// position: a card has six members, so seven elements are too many, and a record has 13, so 14 are
// too many. An array of none or one is too short, since it lacks Type or Name.
INSTANTIATE_TEST_SUITE_P(
    Payload, FromValueFails,
    testing::Values(
        BadValue{"{}", "missing field `Type`"}, BadValue{R"({"Type":1})", "missing field `Name`"},
        BadValue{R"({"type":1})", "missing field `Name`"}, BadValue{R"({"TYPE":1,"NAME":"n"})", "missing field `Type`"},
        // "Name" sorts before "Type", so its fault is met first.
        BadValue{R"({"Type":"1","Name":null})", "invalid type: null, expected a string"},
        BadValue{R"({"Type":9223372036854775808,"Name":"n"})",
                 "invalid value: integer `9223372036854775808`, expected i64"},
        BadValue{R"({"Type":1.0,"Name":"n"})", "invalid type: floating point `1.0`, expected i64"},
        BadValue{R"({"Type":1,"Name":"n","Reprompt":null})", "invalid type: null, expected i64"},
        BadValue{R"({"Type":1,"Name":"n","Favorite":1})", "invalid type: integer `1`, expected a boolean"},
        BadValue{R"({"Type":1,"Name":"n","Fields":{}})", "invalid type: map, expected a sequence"},
        BadValue{R"({"Type":1,"Name":"n","fields":[null]})", "invalid type: null, expected struct FieldData"},
        BadValue{R"({"Type":1,"Name":"n","login":"x"})", R"(invalid type: string "x", expected struct LoginData)"},
        BadValue{R"({"Type":1,"Name":"n","card":["a","b","c","d","e","f","g"]})",
                 "invalid length 7, expected fewer elements in array"},
        BadValue{R"({"Type":1,"Name":"n","secureNote":[1,2]})", "invalid length 2, expected fewer elements in array"},
        BadValue{R"({"Type":1,"Name":"n","SecureNote":{"Type":null}})", "invalid type: null, expected i64"},
        BadValue{"[]", "invalid length 0, expected struct CipherData with 13 elements"},
        BadValue{"[1]", "invalid length 1, expected struct CipherData with 13 elements"},
        BadValue{R"([1,"n",null,false,0,null,null,null,null,null,null,null,null,1])",
                 "invalid length 14, expected fewer elements in array"},
        BadValue{"null", "invalid type: null, expected struct CipherData"},
        BadValue{R"("x")", R"(invalid type: string "x", expected struct CipherData)"},
        BadValue{"-4", "invalid type: integer `-4`, expected struct CipherData"}));

// The second member is the record's compact text after reading, so it also shows the defaults
// filled in for members the input leaves out.
struct GoodValue {
  std::string text;
  std::string written;
};

class FromValueReads : public testing::TestWithParam<GoodValue> {};

TEST_P(FromValueReads, AfterCapitalisingKeys) {
  const json value = parsed(GetParam().text);
  auto data = CipherData::from_value(value);
  ASSERT_TRUE(data.has_value()) << GetParam().text << ": " << data.error().message();
  // Comparing text tells an omitted member from a null one: a Login without a revision date has no
  // PasswordRevisionDate key, while its missing Username is written as null.
  EXPECT_EQ(cipher_data_to_json(*data), GetParam().written);
}

using samples::bare;
using samples::bare_with;

// A key already in capitals beats its lower twin whichever comes first in the text: Type 1 with
// type 2 gives 1 both ways. Only the first letter is raised, so cardholdername becomes
// Cardholdername, matches no member and leaves CardholderName null. In the same way ssn becomes
// Ssn and is read, while SSN stays SSN and is ignored. Unknown keys such as Id and FolderId are
// skipped, the array form may stop after Type and Name, and a string value such as the name "type"
// is left alone.
INSTANTIATE_TEST_SUITE_P(
    Payload, FromValueReads,
    testing::Values(
        GoodValue{R"({"type":1,"name":"n"})", bare}, GoodValue{R"({"Type":1,"type":2,"Name":"n"})", bare},
        GoodValue{R"({"type":2,"Type":1,"Name":"n"})", bare},
        GoodValue{R"({"Type":1,"Name":"n","Id":"i","RevisionDate":"d","FolderId":"f","CollectionIds":["c"]})", bare},
        GoodValue{R"([1,"n"])", bare},
        GoodValue{
            R"({"Type":1,"Name":"type"})",
            R"({"Type":1,"Name":"type","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})"},
        GoodValue{
            R"({"Type":1,"Name":"n","notes":"lower","Notes":"upper"})",
            R"({"Type":1,"Name":"n","Notes":"upper","Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})"},
        GoodValue{
            R"({"Type":1,"Name":"n","fields":[{"name":"a","value":"b","type":1,"linkedId":7}]})",
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[{"Name":"a","Value":"b","Type":1,"LinkedId":7}],"PasswordHistory":[]})"},
        GoodValue{
            R"({"Type":1,"Name":"n","Fields":[{"LinkedId":1,"linkedId":2}]})",
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[{"Name":null,"Value":null,"Type":0,"LinkedId":1}],"PasswordHistory":[]})"},
        GoodValue{
            R"({"Type":1,"Name":"n","login":{"username":"u","password":"p","totp":"t","uris":[{"uri":"a","match":3}],"passwordRevisionDate":"d"}})",
            bare_with(
                R"("Login":{"Username":"u","Password":"p","Totp":"t","Uris":[{"Uri":"a","Match":3}],"PasswordRevisionDate":"d"})")},
        GoodValue{R"({"Type":1,"Name":"n","Login":{"password":"p","Password":"P"}})",
                  bare_with(R"("Login":{"Username":null,"Password":"P","Totp":null,"Uris":[]})")},
        GoodValue{
            R"({"Type":1,"Name":"n","card":{"number":"4"}})",
            bare_with(
                R"("Card":{"CardholderName":null,"Brand":null,"Number":"4","ExpMonth":null,"ExpYear":null,"Code":null})")},
        GoodValue{
            R"({"Type":1,"Name":"n","Card":{"cardholdername":"x"}})",
            bare_with(
                R"("Card":{"CardholderName":null,"Brand":null,"Number":null,"ExpMonth":null,"ExpYear":null,"Code":null})")},
        GoodValue{R"({"Type":1,"Name":"n","SecureNote":{"type":3}})", bare_with(R"("SecureNote":{"Type":3})")},
        GoodValue{R"({"Type":1,"Name":"n","SecureNote":{"type":3,"Type":4}})", bare_with(R"("SecureNote":{"Type":4})")},
        GoodValue{
            R"({"Type":1,"Name":"n","identity":{"firstName":"a","ssn":"b","SSN":"c","postalCode":"1","licenseNumber":"l"}})",
            bare_with(
                R"("Identity":{"Title":null,"FirstName":"a","MiddleName":null,"LastName":null,"Company":null,"Email":null,"Phone":null,"Address1":null,"Address2":null,"Address3":null,"City":null,"State":null,"PostalCode":"1","Country":null,"Ssn":"b","Username":null,"PassportNumber":null,"LicenseNumber":"l"})")},
        GoodValue{
            R"({"Type":1,"Name":"n","authenticator":{"totp":"t","accountName":"a","digits":6,"period":30}})",
            bare_with(
                R"("Authenticator":{"Totp":"t","Issuer":null,"AccountName":"a","Algorithm":null,"Digits":6,"Period":30})")},
        GoodValue{
            R"({"Type":1,"Name":"n","passwordHistory":[{"password":"p","lastUsedDate":"d"}],"edit":true,"favorite":true,"reprompt":1})",
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":true,"Reprompt":1,"Fields":[],"PasswordHistory":[{"Password":"p","LastUsedDate":"d"}],"Edit":true})"}));

// The first text is accepted and the second fails on its string type, so the input must stay
// intact on both the success and the error path.
TEST(PayloadFromValue, LeavesTheCallersValueUnchanged) {
  for (const std::string text :
       {R"({"type":1,"name":"n","login":{"username":"u"}})", R"({"type":"x","name":"n","login":{"username":"u"}})"}) {
    const json value = parsed(text);
    // nlohmann copies deeply, so this shares nothing with the value handed to the reader, and a
    // change at any depth, such as username becoming Username, would show.
    const json before = value;
    (void)CipherData::from_value(value);
    EXPECT_EQ(value, before);
  }
}

// With keys already in PascalCase there is nothing to raise, so the text reader and the value
// reader must build equal records. The sample includes the smallest i64 as LinkedId, a negative
// Reprompt, an empty Code and an Edit of false, which must not be mistaken for absent.
TEST(PayloadFromValue, ReadsTheSameAsTextForThePascalCaseForm) {
  const std::string text =
      R"({"Type":3,"Name":"n","Notes":"x","Favorite":true,"Reprompt":-1,"Card":{"Number":"4","Code":""},"Fields":[{"Name":"a","Type":2,"LinkedId":-9223372036854775808}],"PasswordHistory":[],"Edit":false})";
  auto from_text = CipherData::from_str(text);
  auto from_value = CipherData::from_value(parsed(text));
  ASSERT_TRUE(from_text.has_value());
  ASSERT_TRUE(from_value.has_value());
  EXPECT_EQ(*from_text, *from_value);
}

// The flag is what starts_upper says of the original key, not of the capitalised one.
struct KeyCase {
  std::string key;
  std::string capitalised;
  bool upper_first;
};

// The table cases register under the prefix Keys/, so they form a separate suite from the plain
// tests further down that use the same suite name.
class KeyCapitalisation : public testing::TestWithParam<KeyCase> {};

// The first character means a whole UTF-8 sequence, not a byte, and its capital may have a
// different length. Everything after it is kept as it is, so linkedId becomes LinkedId.
TEST_P(KeyCapitalisation, RaisesOnlyTheFirstCharacter) {
  EXPECT_EQ(capitalize_first(GetParam().key), GetParam().capitalised);
  EXPECT_EQ(starts_upper(GetParam().key), GetParam().upper_first);
}

// Digits, underscores and the empty key have no capital, so they come back unchanged and do not
// count as upper. The title case letter changes to its full capital and so does not count as upper
// either. The byte FF cannot begin a UTF-8 sequence and passes through untouched. The literals are
// split after the hex escapes because a following "a" would otherwise be read as one more hex
// digit of the escape.
INSTANTIATE_TEST_SUITE_P(Keys, KeyCapitalisation,
                         testing::Values(KeyCase{"", "", false}, KeyCase{"type", "Type", false},
                                         KeyCase{"Type", "Type", true}, KeyCase{"TYPE", "TYPE", true},
                                         KeyCase{"linkedId", "LinkedId", false}, KeyCase{"1a", "1a", false},
                                         KeyCase{"_a", "_a", false},
                                         KeyCase{"\xC3\x9F"
                                                 "x",
                                                 "SSx", false},  // ß
                                         KeyCase{"\xC3\x80"
                                                 "x",
                                                 "\xC3\x80"
                                                 "x",
                                                 true},                          // À
                                         KeyCase{"\xCE\xA9", "\xCE\xA9", true},  // Ω
                                         KeyCase{"\xC3\xA7"
                                                 "a",
                                                 "\xC3\x87"
                                                 "a",
                                                 false},  // ç
                                         KeyCase{"\xC7\x85"
                                                 "a",
                                                 "\xC7\x84"
                                                 "a",
                                                 false},  // ǅ (title case)
                                         KeyCase{"\xFF"
                                                 "a",
                                                 "\xFF"
                                                 "a",
                                                 false}));

// Raising b would collide with the existing B, so the value 1 is dropped and 2 stays. Objects
// inside arrays are handled too, while string values such as "keep me" are not touched. The sharp
// s expands to two letters, so its key grows into SSa.
TEST(KeyCapitalisation, TransformsEveryDepthAndDropsLowerTwins) {
  const json value = parsed(R"({"b":1,"B":2,"list":[{"x":{"yy":1}},"str"],"\u00dfa":3,"z":"keep me","Zeta":{"k":[]}})");
  const json expected = parsed(R"({"B":2,"List":[{"X":{"Yy":1}},"str"],"SSa":3,"Z":"keep me","Zeta":{"K":[]}})");
  EXPECT_EQ(capitalize_object_keys(value), expected);
}

// In the first value SSq is already in its raised form and keeps its 2 over the key that would
// turn into it. In the second neither key is, so order decides: the byte 73 of "s" sorts before
// C3, the first byte of the sharp s, and the value 1 wins.
TEST(KeyCapitalisation, FirstOfTwoLowerKeysInByteOrderWins) {
  const json value = parsed(R"({"\u00dfq":1,"SSq":2})");
  EXPECT_EQ(capitalize_object_keys(value), parsed(R"({"SSq":2})"));
  // "sSa" and "\u00dfa" both become "SSa"; "sSa" comes first in byte order.
  const json lower_pair = parsed(R"({"\u00dfa":2,"sSa":1})");
  EXPECT_EQ(capitalize_object_keys(lower_pair), parsed(R"({"SSa":1})"));
}

// An implementation that calls itself once per level could run out of stack here, so finishing at
// all is the main thing tested.
TEST(KeyCapitalisation, SurvivesDeepValues) {
  json deep = json::array();
  json* cursor = &deep;
  // Each turn adds an array slot and an object under it, so the value ends up about 200,000 levels
  // deep.
  for (int i = 0; i < 100'000; ++i) {
    (*cursor)[0] = json::object({{"k", json::array()}});
    // The pointer stays valid because the array it leaves behind gets just this one element and is
    // not resized again.
    cursor = &(*cursor)[0]["k"];
  }
  const json result = capitalize_object_keys(deep);
  // Only the outermost key is looked at. nlohmann's operator== descends recursively, so comparing
  // whole values would itself need stack for each level.
  EXPECT_TRUE(result[0].contains("K"));
}

}  // namespace
}  // namespace tessary::store

namespace tessary::store {
namespace {

// The exact reader does no raising, so type and name are unknown keys here and only Type and Name
// supply values: 2 and "y", not 1 and "x".
TEST(CipherDataExactValue, KeysCountOnlyInTheirExactForm) {
  nlohmann::json camel = nlohmann::json::parse(R"({"type":1,"name":"x","Type":2,"Name":"y","notes":"n"})");
  auto data = OpenedCipherData::from_exact_value(camel);
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ(data->type, 2);
  EXPECT_EQ(data->name, std::string_view("y"));
  // The input does hold notes, but in lower case, so the member stays unset.
  EXPECT_FALSE(data->notes);
  nlohmann::json lower = nlohmann::json::parse(R"({"type":1,"name":"x"})");
  auto refused = CipherData::from_exact_value(lower);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "missing field `Type`");
  // The same value through the capitalising reader is accepted.
  EXPECT_TRUE(CipherData::from_value(nlohmann::json::parse(R"({"type":1,"name":"x"})")).has_value());
}

// nlohmann stores a number built from an int as signed and a non-negative parsed one as unsigned.
// The reader must take both kinds.
TEST(JsonU64Reader, AcceptsNonNegativeIntegersOfEitherSignedness) {
  nlohmann::json built = 5;  // a signed integer, as a program builds it
  // This local hides the parsed() helper for the rest of the test, which is why parse is called by
  // its full name. The number is the largest u64, so it would not survive a detour through a
  // signed type.
  nlohmann::json parsed = nlohmann::json::parse("18446744073709551615");
  EXPECT_EQ(read_u64(ValueSlot{built}), 5u);
  EXPECT_EQ(read_u64(ValueSlot{parsed}), 18446744073709551615u);
  // A negative integer has the right type but is out of range, hence "invalid value". A float is
  // refused by its type even when it is whole.
  const std::pair<const char*, const char*> refusals[] = {
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"1.0", "invalid type: floating point `1.0`, expected u64"},
      {"null", "invalid type: null, expected u64"},
  };
  for (const auto& [text, fault] : refusals) {
    nlohmann::json value = nlohmann::json::parse(text);
    auto r = read_u64(ValueSlot{value});
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), fault);
  }
}

}  // namespace
}  // namespace tessary::store
