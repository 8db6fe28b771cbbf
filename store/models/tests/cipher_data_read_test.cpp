/*
 * Checks how item payload JSON is read, through two tables of texts: one of texts that must be
 * refused, with the fault each must give, and one of texts that must be read, with the JSON that
 * must come out when the result is written again. Each text in the tables goes through both
 * readers, CipherData::from_str, which yields a record of strings, and read_cipher_data_view,
 * which yields views and uses a decoding buffer, and the two must agree. Two separate tests pin
 * the position at the end of a message and the limit on nesting.
 */
#include <string>

#include <gtest/gtest.h>

#include "store/models/cipher_data.h"
#include "store/models/tests/payload_samples.h"

namespace tessary::store {
namespace {

// An item payload object around the given members.
std::string item(const std::string& members) {
  // The comma is added only when there are members, so `item("")` is the smallest readable
  // payload, `{"Type":1,"Name":"n"}`. The members are pasted in unchecked, and broken ones are
  // meant to stay broken: with `"X":[1,2` the closing brace added here lands inside the open list
  // and gives "expected `,` or `]`", while the same text written out without that brace ends early
  // and gives "EOF while parsing a list".
  return R"({"Type":1,"Name":"n")" + (members.empty() ? "" : "," + members) + "}";
}

// A text that both readers must refuse, with the fault they must name. The description is compared
// byte for byte, so a change of wording in the reader, even of a quote mark or of how a number is
// printed, must be made in the table too.
struct BadCase {
  std::string text;
  std::string description;  // without position
};

// Has no state of its own; it only ties the table of refused texts to the test body, which runs
// once for each entry.
class FromStrFails : public testing::TestWithParam<BadCase> {};

TEST_P(FromStrFails, WithTheExactMessage) {
  // The record reader goes first because its error is the reference: it is held against the table,
  // and the view reader's error is then held against it.
  auto data = CipherData::from_str(GetParam().text);
  // Stops the test on a wrong success, since the lines below read error(), which has meaning only
  // after a failed read. The text is streamed into each check to show which entry failed.
  ASSERT_FALSE(data.has_value()) << GetParam().text;
  EXPECT_EQ(data.error().description, GetParam().description) << GetParam().text;
  EXPECT_TRUE(data.error().has_position());
  // The reader of views refuses the same texts with the same message.
  std::string decoded;
  // The table gives no positions, but message() ends with the line and column, so comparing whole
  // messages also proves that both readers stop at the same place.
  auto view = read_cipher_data_view(GetParam().text, decoded);
  ASSERT_FALSE(view.has_value()) << GetParam().text;
  EXPECT_EQ(view.error().message(), data.error().message()) << GetParam().text;
}

// Integers are sorted by size before the i64 check: 9223372036854775808 is one above the i64
// maximum but fits 64 unsigned bits, so it is an invalid value, while 18446744073709551616 fits
// neither and is reported as floating point. A repeated known key is reported before its second
// value is judged, so `"Type":1,"Type":"x"` is a duplicate and not a wrong type. Records may also
// come as arrays, filled by position: a payload of 13 elements is full, so a 14th is "trailing
// characters", and a bare comma after the 13th is "trailing comma".
INSTANTIATE_TEST_SUITE_P(
    Payload, FromStrFails,
    testing::Values(
        BadCase{"{}", "missing field `Type`"}, BadCase{R"({"Type":1})", "missing field `Name`"},
        BadCase{R"({"type":1,"name":"n"})", "missing field `Type`"}, BadCase{R"({"Name":"n"})", "missing field `Type`"},
        BadCase{R"({"Type":1,"Type":2,"Name":"n"})", "duplicate field `Type`"},
        BadCase{R"({"Type":1,"Type":"x","Name":"n"})", "duplicate field `Type`"},
        BadCase{item(R"("Notes":null,"Notes":"a")"), "duplicate field `Notes`"},
        BadCase{R"({"Type":1,"Name":null})", "invalid type: null, expected a string"},
        BadCase{R"({"Type":1,"Name":5})", "invalid type: integer `5`, expected a string"},
        BadCase{item(R"("Favorite":null)"), "invalid type: null, expected a boolean"},
        BadCase{item(R"("Favorite":1)"), "invalid type: integer `1`, expected a boolean"},
        BadCase{item(R"("Reprompt":null)"), "invalid type: null, expected i64"},
        BadCase{item(R"("Reprompt":1.0)"), "invalid type: floating point `1.0`, expected i64"},
        BadCase{R"({"Type":9223372036854775808,"Name":"n"})",
                "invalid value: integer `9223372036854775808`, expected i64"},
        BadCase{R"({"Type":18446744073709551616,"Name":"n"})",
                "invalid type: floating point `18446744073709551616.0`, expected i64"},
        BadCase{R"({"Type":-9223372036854775809,"Name":"n"})",
                "invalid type: floating point `-9223372036854775808.0`, expected i64"},
        BadCase{R"({"Type":1e2,"Name":"n"})", "invalid type: floating point `100.0`, expected i64"},
        BadCase{R"({"Type":"1","Name":"n"})", R"(invalid type: string "1", expected i64)"},
        BadCase{R"({"Type":true,"Name":"n"})", "invalid type: boolean `true`, expected i64"},
        BadCase{item(R"("Fields":{})"), "invalid type: map, expected a sequence"},
        BadCase{item(R"("Fields":[null])"), "invalid type: null, expected struct FieldData"},
        BadCase{item(R"("Fields":["x"])"), R"(invalid type: string "x", expected struct FieldData)"},
        BadCase{item(R"("PasswordHistory":"x")"), R"(invalid type: string "x", expected a sequence)"},
        BadCase{item(R"("PasswordHistory":[1])"), "invalid type: integer `1`, expected struct PasswordHistoryData"},
        BadCase{item(R"("Edit":"yes")"), R"(invalid type: string "yes", expected a boolean)"},
        BadCase{"[]", "invalid length 0, expected struct CipherData with 13 elements"},
        BadCase{"[1]", "invalid length 1, expected struct CipherData with 13 elements"},
        BadCase{R"([1,"n",null,false,0,null,null,null,null,null,null,null,null,1])", "trailing characters"},
        BadCase{R"([1,"n",null,false,0,null,null,null,null,null,null,null,null,])", "trailing comma"},
        BadCase{"null", "invalid type: null, expected struct CipherData"},
        BadCase{"true", "invalid type: boolean `true`, expected struct CipherData"},
        BadCase{"7", "invalid type: integer `7`, expected struct CipherData"},
        BadCase{R"("x")", R"(invalid type: string "x", expected struct CipherData)"},
        BadCase{item("") + " x", "trailing characters"}, BadCase{item("") + item(""), "trailing characters"},
        BadCase{"", "EOF while parsing a value"}, BadCase{"  ", "EOF while parsing a value"},
        BadCase{item(R"("X":[1,2)"), "expected `,` or `]`"},
        BadCase{R"({"Type":1,"Name":"n","X":[1,2)", "EOF while parsing a list"},
        BadCase{item(R"("X":{"a":})"), "expected value"},
        // Login and website addresses.
        BadCase{item(R"("Login":"u")"), R"(invalid type: string "u", expected struct LoginData)"},
        BadCase{item(R"("Login":5)"), "invalid type: integer `5`, expected struct LoginData"},
        BadCase{item(R"("Login":{"Uris":null,"Uris":[]})"), "duplicate field `Uris`"},
        BadCase{item(R"("Login":{"Username":null,"Username":"u"})"), "duplicate field `Username`"},
        BadCase{item(R"("Login":{"Totp":123456})"), "invalid type: integer `123456`, expected a string"},
        BadCase{item(R"("Login":{"Uris":{}})"), "invalid type: map, expected a sequence"},
        BadCase{item(R"("Login":{"Uris":"https://a"})"), R"(invalid type: string "https://a", expected a sequence)"},
        BadCase{item(R"("Login":{"Uris":3})"), "invalid type: integer `3`, expected a sequence"},
        BadCase{item(R"("Login":{"Uris":[null]})"), "invalid type: null, expected struct UriData"},
        BadCase{item(R"("Login":{"Uris":["https://a"]})"),
                R"(invalid type: string "https://a", expected struct UriData)"},
        BadCase{item(R"("Login":{"Uris":[{"Match":9223372036854775808}]})"),
                "invalid value: integer `9223372036854775808`, expected i64"},
        BadCase{item(R"("Login":{"Uris":[{"Match":1.0}]})"), "invalid type: floating point `1.0`, expected i64"},
        BadCase{item(R"("Login":{"Uris":[{"Match":1e2}]})"), "invalid type: floating point `100.0`, expected i64"},
        BadCase{item(R"("Login":{"Uris":[{"Match":"1"}]})"), R"(invalid type: string "1", expected i64)"},
        BadCase{item(R"("Login":{"Uris":[{"Uri":"a","Uri":"b"}]})"), "duplicate field `Uri`"},
        BadCase{item(R"("Login":{"Uris":[{"Match":1,"Match":1}]})"), "duplicate field `Match`"},
        BadCase{item(R"("Login":{"Uris":[["a",1,2]]})"), "trailing characters"},
        BadCase{item(R"("Login":["a","b","c",[],"d","e"])"), "trailing characters"},
        // Card and secure note.
        BadCase{item(R"("Card":"x")"), R"(invalid type: string "x", expected struct CardData)"},
        BadCase{item(R"("Card":{"Brand":null,"Brand":"v"})"), "duplicate field `Brand`"},
        BadCase{item(R"("Card":{"ExpMonth":12})"), "invalid type: integer `12`, expected a string"},
        BadCase{item(R"("Card":["a","b","c","d","e","f","g"])"), "trailing characters"},
        BadCase{item(R"("SecureNote":"x")"), R"(invalid type: string "x", expected struct SecureNoteData)"},
        BadCase{item(R"("SecureNote":{"Type":null})"), "invalid type: null, expected i64"},
        BadCase{item(R"("SecureNote":{"Type":1.5})"), "invalid type: floating point `1.5`, expected i64"},
        BadCase{item(R"("SecureNote":{"Type":"2"})"), R"(invalid type: string "2", expected i64)"},
        BadCase{item(R"("SecureNote":{"Type":9223372036854775808})"),
                "invalid value: integer `9223372036854775808`, expected i64"},
        BadCase{item(R"("SecureNote":{"Type":1,"Type":1})"), "duplicate field `Type`"},
        BadCase{item(R"("SecureNote":[1,2])"), "trailing characters"},
        BadCase{item(R"("SecureNote":[null])"), "invalid type: null, expected i64"},
        // Identity.
        BadCase{item(R"("Identity":false)"), "invalid type: boolean `false`, expected struct IdentityData"},
        BadCase{item(R"("Identity":{"Phone":null,"Phone":"1"})"), "duplicate field `Phone`"},
        BadCase{item(R"("Identity":{"Email":"a","Email":3})"), "duplicate field `Email`"},
        BadCase{item(R"("Identity":{"PostalCode":12345})"), "invalid type: integer `12345`, expected a string"},
        BadCase{
            item(
                R"("Identity":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])"),
            "trailing characters"},
        // Custom fields, history, authenticator.
        BadCase{item(R"("Fields":[{"Type":null}])"), "invalid type: null, expected i64"},
        BadCase{item(R"("Fields":[{"Type":1e0}])"), "invalid type: floating point `1.0`, expected i64"},
        BadCase{item(R"("Fields":[{"Type":"1"}])"), R"(invalid type: string "1", expected i64)"},
        BadCase{item(R"("Fields":[{"LinkedId":9223372036854775808}])"),
                "invalid value: integer `9223372036854775808`, expected i64"},
        BadCase{item(R"("Fields":[{"Name":null,"Name":"a"}])"), "duplicate field `Name`"},
        BadCase{item(R"("Fields":[{"Value":"a","Value":"a"}])"), "duplicate field `Value`"},
        BadCase{item(R"("Fields":[{"LinkedId":1,"LinkedId":1}])"), "duplicate field `LinkedId`"},
        BadCase{item(R"("Fields":[["a","b",1,null,5]])"), "trailing characters"},
        BadCase{item(R"("PasswordHistory":[{"Password":"a","Password":"b"}])"), "duplicate field `Password`"},
        BadCase{item(R"("PasswordHistory":[{"LastUsedDate":1}])"), "invalid type: integer `1`, expected a string"},
        BadCase{item(R"("PasswordHistory":[["a","b","c"]])"), "trailing characters"},
        BadCase{item(R"("Authenticator":1)"), "invalid type: integer `1`, expected struct AuthenticatorData"},
        BadCase{item(R"("Authenticator":{"Totp":"a","Totp":"b"})"), "duplicate field `Totp`"},
        BadCase{item(R"("Authenticator":{"Period":30,"Period":30})"), "duplicate field `Period`"},
        BadCase{item(R"("Authenticator":{"Digits":"6"})"), R"(invalid type: string "6", expected i64)"},
        BadCase{item(R"("Authenticator":{"Period":30.5})"), "invalid type: floating point `30.5`, expected i64"},
        BadCase{item(R"("Authenticator":["a","b","c","d",6,30,1])"), "trailing characters"},
        // The first fault in document order wins, depth first.
        BadCase{R"({"Type":"x","Name":null})", R"(invalid type: string "x", expected i64)"},
        BadCase{R"({"Login":{"Password":1},"Type":"x"})", "invalid type: integer `1`, expected a string"}));

// The positions follow how far the reader had got. In `{}` a missing field is known only at the
// closing brace, column 2. The repeated `"Type"` starts its line and takes six columns, so column
// 7 is the colon after it, ahead of the value. On the second line of the third text, which begins
// with a space, column 12 is the last letter of `null`. Column 23 is the stray `x` itself, after
// 21 columns of object and one space. An empty text has no first byte, hence column 0.
TEST(PayloadFromStr, ErrorsEndWithLineAndColumn) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "missing field `Type` at line 1 column 2"},
      {"{\n\"Type\":1,\n\"Type\":2}", "duplicate field `Type` at line 3 column 7"},
      {"{\"Type\":1,\n \"Name\":null}", "invalid type: null, expected a string at line 2 column 12"},
      {"{\"Type\":1,\"Name\":\"n\"} x", "trailing characters at line 1 column 23"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  // The text is streamed only into the first check; the message compared after it differs from
  // case to case and so identifies the case by itself.
  for (const auto& [text, message] : cases) {
    auto data = CipherData::from_str(text);
    ASSERT_FALSE(data.has_value()) << text;
    EXPECT_EQ(data.error().message(), message);
  }
}

// A member with an unknown key is ignored, but its value must still be walked to find its end, so
// the nesting limit has to hold there too. With 100,000 open brackets, a reader that recursed once
// for each without a limit could exhaust the stack and end the whole test run instead of returning
// an error.
TEST(PayloadFromStr, DeeplyNestedUnknownMemberIsAReadingError) {
  // The brackets are never closed, so the text is broken in any case; what matters is that the
  // limit is the first fault met, before the reader gets to the brace that item() adds at the end.
  const std::string deep = item("\"X\":" + std::string(100'000, '['));
  auto data = CipherData::from_str(deep);
  ASSERT_FALSE(data.has_value());
  EXPECT_EQ(data.error().description, "recursion limit exceeded");
}

// A text that must be read, and its settled form: keys in the writer's fixed order, defaults
// filled in and unknown members dropped. The two often differ, as when `{"Name":"n","Type":1}`
// comes back with Type first and with Notes, Favorite, Reprompt and the two empty lists added.
struct GoodCase {
  std::string text;
  std::string written;  // cipher_data_to_json of what was read
};

// Stateless like the fixture for refused texts, and kept apart from it because its table has
// another entry type.
class FromStrReads : public testing::TestWithParam<GoodCase> {};

// Written as cipher_data_to_json writes a record of strings.
std::string json_of(const CipherDataView& data) {
  std::string out;
  // The writer puts its text into `out`, which is therefore declared before it and returned only
  // after serialize() has finished.
  JsonWriter writer(out);
  data.serialize(writer);
  return out;
}

// Comparing written text instead of fields checks the order of keys, the escapes and which members
// are left out, all at once. It also lets one expected text serve both readers, though their
// records have different types.
TEST_P(FromStrReads, AndWritesTheSettledForm) {
  auto data = CipherData::from_str(GetParam().text);
  // The streamed part runs only when the check fails, so error() is not touched after a good read.
  ASSERT_TRUE(data.has_value()) << GetParam().text << ": " << data.error().message();
  EXPECT_EQ(cipher_data_to_json(*data), GetParam().written);
  // The reader of views reads the same, into one decoding buffer read again.
  static std::string decoded = "left from the text before";
  // The buffer is static, so within one run each entry finds what the entry before left in it, and
  // an entry run alone still finds the starting text. Old content that leaked into a result would
  // show up as a difference from the expected JSON. Do not make it a fresh local string, or this
  // check is lost.
  auto view = read_cipher_data_view(GetParam().text, decoded);
  ASSERT_TRUE(view.has_value()) << GetParam().text << ": " << view.error().message();
  // Written out straight away, while the text and the buffer that the views may point into are
  // both unchanged.
  EXPECT_EQ(json_of(*view), GetParam().written);
}

using samples::bare;
using samples::bare_with;
// What a login without values settles to, whether it came as `{}`, as `[]` or with `"Uris":null`.
// Four keys are written even when empty, but PasswordRevisionDate appears only when it has a
// value, and the empty text counts as one.
const std::string empty_login = R"("Login":{"Username":null,"Password":null,"Totp":null,"Uris":[]})";
// All six keys are written, with null for an absent text. An empty text is kept apart from that:
// `"Code":""` comes back as `""`.
const std::string empty_card =
    R"("Card":{"CardholderName":null,"Brand":null,"Number":null,"ExpMonth":null,"ExpYear":null,"Code":null})";
// The eighteen keys in the writer's order, which is also the order in which an array fills them:
// `["a","b","c"]` sets Title, FirstName and MiddleName and leaves the rest null. An array with
// more elements than keys is refused.
const std::string empty_identity =
    R"("Identity":{"Title":null,"FirstName":null,"MiddleName":null,"LastName":null,"Company":null,"Email":null,"Phone":null,"Address1":null,"Address2":null,"Address3":null,"City":null,"State":null,"PostalCode":null,"Country":null,"Ssn":null,"Username":null,"PassportNumber":null,"LicenseNumber":null})";
// Absent Digits and Period stay null here and get no default number, unlike the Type of a secure
// note or of a custom field, which settles to 0.
const std::string empty_authenticator =
    R"("Authenticator":{"Totp":null,"Issuer":null,"AccountName":null,"Algorithm":null,"Digits":null,"Period":null})";

INSTANTIATE_TEST_SUITE_P(
    Payload, FromStrReads,
    testing::Values(
        GoodCase{" \n" + item("") + "\t\r\n", bare}, GoodCase{R"({"Name":"n","Type":1})", bare},
        GoodCase{R"([1,"n"])", bare},
        GoodCase{R"({"Type":1,"Name":""})",
                 R"({"Type":1,"Name":"","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})"},
        GoodCase{R"({"T\u0079pe":1,"Name":"n"})", bare},
        GoodCase{
            R"({"Type":9223372036854775807,"Name":"n"})",
            R"({"Type":9223372036854775807,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})"},
        GoodCase{
            R"({"Type":-9223372036854775808,"Name":"n"})",
            R"({"Type":-9223372036854775808,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})"},
        GoodCase{
            R"({"Type":-5,"Name":"n","Reprompt":7})",
            R"({"Type":-5,"Name":"n","Notes":null,"Favorite":false,"Reprompt":7,"Fields":[],"PasswordHistory":[]})"},
        GoodCase{
            item(
                R"("Notes":null,"Fields":null,"PasswordHistory":null,"Edit":null,"Login":null,"Card":null,"SecureNote":null,"Identity":null,"Authenticator":null)"),
            bare},
        GoodCase{
            item(R"("Edit":false)"),
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[],"Edit":false})"},
        GoodCase{
            item(
                R"("Id":"x","Id":{"a":[1,{"b":null}]},"RevisionDate":"d","FolderId":null,"CollectionIds":[],"type":2,"name":"m")"),
            bare},
        GoodCase{item(R"("Login":{})"), bare_with(empty_login)},
        GoodCase{item(R"("Login":[])"), bare_with(empty_login)},
        GoodCase{item(R"("Login":{"Uris":null})"), bare_with(empty_login)},
        GoodCase{
            item(
                R"("Login":{"username":"u","password":"p","totp":"t","uris":[{"uri":"a"}],"passwordRevisionDate":"d"})"),
            bare_with(empty_login)},
        GoodCase{item(R"("Login":{"Password":"P","password":"p","x":{"y":[]}})"),
                 bare_with(R"("Login":{"Username":null,"Password":"P","Totp":null,"Uris":[]})")},
        GoodCase{item(R"("Login":["u","p"])"),
                 bare_with(R"("Login":{"Username":"u","Password":"p","Totp":null,"Uris":[]})")},
        GoodCase{
            item(R"("Login":["u","p","t",[["https://a",-1],{"Uri":null},{}],"ontem"])"),
            bare_with(
                R"("Login":{"Username":"u","Password":"p","Totp":"t","Uris":[{"Uri":"https://a","Match":-1},{"Uri":null,"Match":null},{"Uri":null,"Match":null}],"PasswordRevisionDate":"ontem"})")},
        GoodCase{
            item(R"("Login":{"PasswordRevisionDate":""})"),
            bare_with(R"("Login":{"Username":null,"Password":null,"Totp":null,"Uris":[],"PasswordRevisionDate":""})")},
        GoodCase{item(R"("Login":{"PasswordRevisionDate":null})"), bare_with(empty_login)},
        GoodCase{
            item(R"("Login":{"Uris":[{"Match":9223372036854775807},{"Match":-9223372036854775808},{"Match":null}]})"),
            bare_with(
                R"("Login":{"Username":null,"Password":null,"Totp":null,"Uris":[{"Uri":null,"Match":9223372036854775807},{"Uri":null,"Match":-9223372036854775808},{"Uri":null,"Match":null}]})")},
        GoodCase{item(R"("Card":{})"), bare_with(empty_card)}, GoodCase{item(R"("Card":[])"), bare_with(empty_card)},
        GoodCase{
            item(R"("Card":{"Number":"4","number":"5","ExpMonth":"12","Code":""})"),
            bare_with(
                R"("Card":{"CardholderName":null,"Brand":null,"Number":"4","ExpMonth":"12","ExpYear":null,"Code":""})")},
        GoodCase{
            item(R"("Card":["a","b"],"Card2":{"x":[1]})"),
            bare_with(
                R"("Card":{"CardholderName":"a","Brand":"b","Number":null,"ExpMonth":null,"ExpYear":null,"Code":null})")},
        GoodCase{item(R"("SecureNote":{})"), bare_with(R"("SecureNote":{"Type":0})")},
        GoodCase{item(R"("SecureNote":[])"), bare_with(R"("SecureNote":{"Type":0})")},
        GoodCase{item(R"("SecureNote":{"type":3})"), bare_with(R"("SecureNote":{"Type":0})")},
        GoodCase{item(R"("SecureNote":[2])"), bare_with(R"("SecureNote":{"Type":2})")},
        GoodCase{item(R"("SecureNote":{"Type":-1})"), bare_with(R"("SecureNote":{"Type":-1})")},
        GoodCase{item(R"("Identity":{})"), bare_with(empty_identity)},
        GoodCase{item(R"("Identity":[])"), bare_with(empty_identity)},
        GoodCase{item(R"("Identity":{"firstName":"a","ssn":"b","SSN":"c","Address":"x","Address4":"y"})"),
                 bare_with(empty_identity)},
        GoodCase{
            item(
                R"("Identity":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])"),
            bare_with(empty_identity)},
        GoodCase{
            item(R"("Identity":["a","b","c"])"),
            bare_with(
                R"("Identity":{"Title":"a","FirstName":"b","MiddleName":"c","LastName":null,"Company":null,"Email":null,"Phone":null,"Address1":null,"Address2":null,"Address3":null,"City":null,"State":null,"PostalCode":null,"Country":null,"Ssn":null,"Username":null,"PassportNumber":null,"LicenseNumber":null})")},
        GoodCase{
            item(
                R"("Identity":{"LicenseNumber":"l","Address3":"3","Title":"","Address1":"1","PostalCode":"01310","Address2":"2","Username":"u"})"),
            bare_with(
                R"("Identity":{"Title":"","FirstName":null,"MiddleName":null,"LastName":null,"Company":null,"Email":null,"Phone":null,"Address1":"1","Address2":"2","Address3":"3","City":null,"State":null,"PostalCode":"01310","Country":null,"Ssn":null,"Username":"u","PassportNumber":null,"LicenseNumber":"l"})")},
        GoodCase{item(R"("Card":{"Code":"a\"b\\c\u0001\u00e7\/\n"})"),
                 bare_with("\"Card\":{\"CardholderName\":null,\"Brand\":null,\"Number\":null,\"ExpMonth\":null,"
                           "\"ExpYear\":null,\"Code\":\"a\\\"b\\\\c\\u0001\xC3\xA7/\\n\"}")},
        GoodCase{
            item(R"("Authenticator":["t","i","a","SHA256",8,60])"),
            bare_with(
                R"("Authenticator":{"Totp":"t","Issuer":"i","AccountName":"a","Algorithm":"SHA256","Digits":8,"Period":60})")},
        GoodCase{item(R"("Authenticator":{})"), bare_with(empty_authenticator)},
        GoodCase{item(R"("Authenticator":[])"), bare_with(empty_authenticator)},
        GoodCase{
            item(R"("Authenticator":{"Issuer":"I","issuer":"i","Digits":0,"Period":-30})"),
            bare_with(
                R"("Authenticator":{"Totp":null,"Issuer":"I","AccountName":null,"Algorithm":null,"Digits":0,"Period":-30})")},
        GoodCase{
            item(R"("Authenticator":["t","i"])"),
            bare_with(
                R"("Authenticator":{"Totp":"t","Issuer":"i","AccountName":null,"Algorithm":null,"Digits":null,"Period":null})")},
        GoodCase{
            item(R"("Fields":[{},[],["a","b",2],{"LinkedId":null,"linkedId":5,"Value":""}])"),
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[{"Name":null,"Value":null,"Type":0,"LinkedId":null},{"Name":null,"Value":null,"Type":0,"LinkedId":null},{"Name":"a","Value":"b","Type":2,"LinkedId":null},{"Name":null,"Value":"","Type":0,"LinkedId":null}],"PasswordHistory":[]})"},
        GoodCase{
            item(R"("PasswordHistory":[{"Password":null},["p"],{"LastUsedDate":""},{"Password":"x","x":1,"x":2}])"),
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[{"Password":null,"LastUsedDate":null},{"Password":"p","LastUsedDate":null},{"Password":null,"LastUsedDate":""},{"Password":"x","LastUsedDate":null}]})"}));

}  // namespace
}  // namespace tessary::store
