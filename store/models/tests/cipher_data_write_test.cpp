/*
 * Fixes the exact text that cipher records are written as, and checks that this text reads back to
 * an equal record. Expected strings are compared directly for a bare record, an escaped name, a
 * record with every part and a record nested in a larger object. A list of varied items then goes
 * through both the text reader and the parsed value reader. The last test ties each key to its
 * index, which follows the order in which the members are written.
 */
#include <string>

#include <gtest/gtest.h>

#include "store/models/tests/payload_samples.h"

#include "store/models/cipher_data.h"

namespace tessary::store {
namespace {

using samples::named;

// Unset Notes is written as null and empty lists as [], but unset parts such as Login, and an
// unset Edit, leave no key at all.
TEST(PayloadWriter, WritesTheBareRecordCompactly) {
  EXPECT_EQ(cipher_data_to_json(named(1, "n")),
            R"({"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]})");
}

TEST(PayloadWriter, EscapesNameAsJsonRequires) {
  // The literal is split after \x01 because the "e" that follows is a hex digit and would join the
  // escape.
  const CipherData data = named(2,
                                "a\"b\\c\nd\x01"
                                "e\xC3\xA7\xC3\xA3/\x7f");
  EXPECT_EQ(cipher_data_to_json(data),
            "{\"Type\":2,\"Name\":\"a\\\"b\\\\c\\nd\\u0001e\xC3\xA7\xC3\xA3/\x7f\",\"Notes\":null,"
            "\"Favorite\":false,\"Reprompt\":0,\"Fields\":[],\"PasswordHistory\":[]}");
}

// Every part present, in the declared member order.
CipherData full_item() {
  CipherData data = named(-7, "2.aa|bb|cc");
  // Empty but set, so it must be written as "" and not as null.
  data.notes = "";
  data.favorite = true;
  data.reprompt = 1;
  data.login =
      LoginData{"u", std::nullopt, "", {{"https://a", 0}, {std::nullopt, std::nullopt}}, "2024-01-02T03:04:05Z"};
  // The smallest i64 is spelled as a subtraction because 9223372036854775808 does not fit a signed
  // literal before the minus is applied.
  data.secure_note = SecureNoteData{-9223372036854775807 - 1};
  data.card = CardData{"Ana", std::nullopt, "4111", "12", "2030", ""};
  IdentityData identity;
  identity.title = "Sra.";
  identity.postal_code = "01310-100";
  identity.license_number = "L";
  data.identity = identity;
  data.authenticator = AuthenticatorData{"t", "i", "a", "SHA1", 6, -30};
  data.fields = {FieldData{"f", "v", 1, std::nullopt}, FieldData{std::nullopt, "", 2, 9223372036854775807}};
  data.password_history = {PasswordHistoryData{"old", "2024-01-01T00:00:00Z"}, PasswordHistoryData{}};
  // False is not the same as unset: this one must appear in the text as "Edit":false.
  data.edit = false;
  return data;
}

// Inside a part, unset members are written as null, as with Brand or the second history entry,
// whose two members are both null.
TEST(PayloadWriter, WritesEveryPartInDeclaredOrder) {
  EXPECT_EQ(
      cipher_data_to_json(full_item()),
      R"({"Type":-7,"Name":"2.aa|bb|cc","Notes":"","Favorite":true,"Reprompt":1,)"
      R"("Login":{"Username":"u","Password":null,"Totp":"","Uris":[{"Uri":"https://a","Match":0},{"Uri":null,"Match":null}],"PasswordRevisionDate":"2024-01-02T03:04:05Z"},)"
      R"("SecureNote":{"Type":-9223372036854775808},)"
      R"("Card":{"CardholderName":"Ana","Brand":null,"Number":"4111","ExpMonth":"12","ExpYear":"2030","Code":""},)"
      R"("Identity":{"Title":"Sra.","FirstName":null,"MiddleName":null,"LastName":null,"Company":null,"Email":null,"Phone":null,"Address1":null,"Address2":null,"Address3":null,"City":null,"State":null,"PostalCode":"01310-100","Country":null,"Ssn":null,"Username":null,"PassportNumber":null,"LicenseNumber":"L"},)"
      R"("Authenticator":{"Totp":"t","Issuer":"i","AccountName":"a","Algorithm":"SHA1","Digits":6,"Period":-30},)"
      R"("Fields":[{"Name":"f","Value":"v","Type":1,"LinkedId":null},{"Name":null,"Value":"","Type":2,"LinkedId":9223372036854775807}],)"
      R"("PasswordHistory":[{"Password":"old","LastUsedDate":"2024-01-01T00:00:00Z"},{"Password":null,"LastUsedDate":null}],)"
      R"("Edit":false})");
}

// serialize() writes one complete object as the value of the key just given, and the writer must
// still place the comma before syncState afterwards.
TEST(PayloadWriter, SerializeWritesAsAMemberOfALargerObject) {
  std::string out;
  JsonWriter writer(out);
  writer.begin_object();
  writer.key("id");
  writer.string("x");
  writer.key("data");
  named(1, "n").serialize(writer);
  writer.key("syncState");
  writer.string("synced");
  writer.end_object();
  EXPECT_EQ(
      out,
      R"({"id":"x","data":{"Type":1,"Name":"n","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],"PasswordHistory":[]},"syncState":"synced"})");
}

// One representative item per type, plus the odd corners of each.
std::vector<CipherData> round_trip_items() {
  // push_back stores a copy, so the same local can be altered and pushed again without changing
  // the items already in the list.
  std::vector<CipherData> items;
  items.push_back(named(1, ""));
  CipherData login = named(1, "login");
  // A part that is present with nothing in it must read back as present, not as missing.
  login.login = LoginData{};
  items.push_back(login);
  // The repeated URI must come back twice, and the revision date is a word to show that it is kept
  // as plain text.
  login.login = LoginData{"u", "p\"\\\n", "otpauth://x", {{"a", 1}, {"a", 1}, {std::nullopt, -1}}, "ontem"};
  login.notes = "notas\tç";
  items.push_back(login);
  CipherData note = named(2, "note");
  note.secure_note = SecureNoteData{};
  items.push_back(note);
  CipherData card = named(3, "card");
  card.card = CardData{};
  items.push_back(card);
  card.card = CardData{"a", "b", "c", "d", "e", "f"};
  items.push_back(card);
  CipherData identity = named(4, "id");
  identity.identity = IdentityData{};
  items.push_back(identity);
  identity.identity->email = "a@b";
  identity.identity->address3 = "\x1f";
  items.push_back(identity);
  CipherData authenticator = named(5, "auth");
  authenticator.authenticator = AuthenticatorData{};
  items.push_back(authenticator);
  // Zero digits and an empty account name are set values and must not turn into null on the way.
  authenticator.authenticator = AuthenticatorData{"t", std::nullopt, "", "SHA512", 0, 9223372036854775807};
  authenticator.edit = true;
  items.push_back(authenticator);
  items.push_back(full_item());
  CipherData odd = named(99, "odd");
  odd.fields = {FieldData{}, FieldData{}};
  odd.password_history = {PasswordHistoryData{std::nullopt, ""}};
  items.push_back(odd);
  return items;
}

// Writing the reread record again must give the same bytes, so the text is a fixed point as well
// as the record being equal.
TEST(PayloadRoundTrip, TextReadsBackEqualForEveryItemType) {
  for (const CipherData& data : round_trip_items()) {
    const std::string text = cipher_data_to_json(data);
    auto back = CipherData::from_str(text);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
    EXPECT_EQ(*back, data) << text;
    EXPECT_EQ(cipher_data_to_json(*back), text);
  }
}

// Parsing sorts the object keys, so the reader meets them in another order than they were written
// and must still build the same record.
TEST(PayloadRoundTrip, ParsedValueReadsBackEqualForEveryItemType) {
  for (const CipherData& data : round_trip_items()) {
    const std::string text = cipher_data_to_json(data);
    auto back = CipherData::from_value(nlohmann::json::parse(text));
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
    EXPECT_EQ(*back, data) << text;
  }
}

// Indexes start at 0, so Edit at 12 is the last of the 13 members and LicenseNumber at 17 the last
// of 18. A different case, a trailing space or a partial name such as Address finds nothing.
TEST(PayloadFieldKeys, MapExactKeysOnly) {
  EXPECT_EQ(cipher_data_field_key("Type"), 0u);
  EXPECT_EQ(cipher_data_field_key("Edit"), 12u);
  EXPECT_EQ(cipher_data_field_key("PasswordHistory"), 11u);
  EXPECT_EQ(cipher_data_field_key("type"), std::nullopt);
  EXPECT_EQ(cipher_data_field_key("Type "), std::nullopt);
  EXPECT_EQ(login_data_field_key("PasswordRevisionDate"), 4u);
  EXPECT_EQ(login_data_field_key("uris"), std::nullopt);
  EXPECT_EQ(card_data_field_key("Code"), 5u);
  EXPECT_EQ(card_data_field_key("cardholderName"), std::nullopt);
  EXPECT_EQ(identity_data_field_key("LicenseNumber"), 17u);
  EXPECT_EQ(identity_data_field_key("Address"), std::nullopt);
  EXPECT_EQ(identity_data_field_key("SSN"), std::nullopt);
  EXPECT_EQ(authenticator_data_field_key("Period"), 5u);
  EXPECT_EQ(authenticator_data_field_key("accountName"), std::nullopt);
}

}  // namespace
}  // namespace tessary::store
