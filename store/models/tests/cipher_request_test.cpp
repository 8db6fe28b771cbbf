/*
 * Fixes the bytes of the request body that cipher_request_json builds from a record, a folder id,
 * an organisation id and a list of collection ids. Each body passes through body_text, which also
 * holds the two JSON writers to the same output. The expected strings list keys alphabetically
 * because nlohmann's default object type sorts them, unlike the member order of the record's own
 * writer.
 */
#include "store/models/cipher_request.h"

#include <gtest/gtest.h>

#include "store/models/tests/payload_samples.h"

#include "store/models/json_writer.h"

namespace tessary::store {
namespace {

using samples::named;

// Both writers of a parsed value must give the same bytes.
std::string body_text(const nlohmann::json& body) {
  // EXPECT is used since ASSERT does not compile in a function that returns a value. A mismatch is
  // recorded and the caller's own comparison still runs.
  const std::string ours = to_compact_json(body);
  EXPECT_EQ(ours, body.dump());
  return ours;
}

// Parts the record lacks, such as login and card, are left out, while folderId and organizationId
// are written as null when not given.
TEST(CipherRequest, SecureNoteWithOnlyANameHasExactlyTheBaseKeys) {
  CipherData note = named(2, "n");
  note.secure_note = SecureNoteData{};
  EXPECT_EQ(body_text(cipher_request_json(note, std::nullopt, std::nullopt, {})),
            R"({"collectionIds":[],"favorite":false,"fields":[],"folderId":null,"name":"n","notes":null,)"
            R"("organizationId":null,"passwordHistory":[],"reprompt":0,"secureNote":{"type":0},"type":2})");
}

CipherData every_part() {
  CipherData data = named(1, "2.n|x|y");
  data.favorite = true;
  data.reprompt = -1;
  // The empty password and the missing username must stay apart in the body, as "" and null.
  data.login = LoginData{std::nullopt, "", "t", {{"u", std::nullopt}}, std::nullopt};
  data.secure_note = SecureNoteData{-3};
  data.card = CardData{};
  data.card->number = "4";
  data.identity = IdentityData{};
  data.authenticator = AuthenticatorData{};
  data.authenticator->totp = "a";
  data.fields = {FieldData{"f", std::nullopt, 1, std::nullopt}};
  data.password_history = {PasswordHistoryData{"p", "d"}};
  data.edit = true;
  return data;
}

// Most keys are in camelCase, but the members inside card and identity keep their PascalCase. The
// repeated collection id is sent twice, and an unset passwordRevisionDate is sent as null,
// although the record's own writer omits it.
TEST(CipherRequest, EveryPartByteForByte) {
  EXPECT_EQ(
      body_text(cipher_request_json(every_part(), "f1", std::nullopt, {"c", "c"})),
      R"({"authenticator":{"accountName":null,"algorithm":null,"digits":null,"issuer":null,"period":null,"totp":"a"},)"
      R"("card":{"Brand":null,"CardholderName":null,"Code":null,"ExpMonth":null,"ExpYear":null,"Number":"4"},)"
      R"("collectionIds":["c","c"],"favorite":true,)"
      R"("fields":[{"linkedId":null,"name":"f","type":1,"value":null}],"folderId":"f1",)"
      R"("identity":{"Address1":null,"Address2":null,"Address3":null,"City":null,"Company":null,"Country":null,"Email":null,"FirstName":null,"LastName":null,"LicenseNumber":null,"MiddleName":null,"PassportNumber":null,"Phone":null,"PostalCode":null,"Ssn":null,"State":null,"Title":null,"Username":null},)"
      R"("login":{"password":"","passwordRevisionDate":null,"totp":"t","uris":[{"match":null,"uri":"u"}],"username":null},)"
      R"("name":"2.n|x|y","notes":null,"organizationId":null,)"
      R"("passwordHistory":[{"lastUsedDate":"d","password":"p"}],"reprompt":-1,"secureNote":{"type":-3},"type":1})");
}

// Covers the reverse of the cases above: an organisation without a folder, set authenticator
// members, an empty URI list, and the smallest i64 as linkedId.
TEST(CipherRequest, FilledValuesAndOrganisation) {
  CipherData data = named(-4, "");
  data.notes = "";
  data.login = LoginData{"u", "p", std::nullopt, {}, "2024-05-01T00:00:00Z"};
  data.authenticator = AuthenticatorData{"t", "i", "a", "SHA256", 8, 60};
  data.fields = {FieldData{"n", "v", 0, -9223372036854775807 - 1}};
  EXPECT_EQ(
      body_text(cipher_request_json(data, std::nullopt, "org", {})),
      R"({"authenticator":{"accountName":"a","algorithm":"SHA256","digits":8,"issuer":"i","period":60,"totp":"t"},)"
      R"("collectionIds":[],"favorite":false,"fields":[{"linkedId":-9223372036854775808,"name":"n","type":0,"value":"v"}],)"
      R"("folderId":null,"login":{"password":"p","passwordRevisionDate":"2024-05-01T00:00:00Z","totp":null,"uris":[],"username":"u"},)"
      R"("name":"","notes":"","organizationId":"org","passwordHistory":[],"reprompt":0,"type":-4})");
}

TEST(CipherRequest, EditIsNeverSentAndTheBodyIsStable) {
  CipherData with_edit = every_part();
  CipherData without_edit = every_part();
  // The two records now differ in this member alone, so equal bodies show that it has no effect.
  without_edit.edit.reset();
  const auto a = body_text(cipher_request_json(with_edit, "f", "o", {"x"}));
  const auto b = body_text(cipher_request_json(without_edit, "f", "o", {"x"}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, body_text(cipher_request_json(with_edit, "f", "o", {"x"})));
  // Searching for "dit" catches both edit and Edit. It relies on no other key or value in the
  // sample containing those letters.
  EXPECT_EQ(a.find("dit"), std::string::npos);
}

// The result is an ordinary JSON object that a caller can extend. The new key lands between
// folderId and name, not at the end.
TEST(CipherRequest, AddedRevisionKeySortsIntoPlace) {
  nlohmann::json body = cipher_request_json(named(1, "n"), std::nullopt, std::nullopt, {});
  body["lastKnownRevisionDate"] = "r";
  EXPECT_EQ(body_text(body),
            R"({"collectionIds":[],"favorite":false,"fields":[],"folderId":null,"lastKnownRevisionDate":"r",)"
            R"("name":"n","notes":null,"organizationId":null,"passwordHistory":[],"reprompt":0,"type":1})");
}

}  // namespace
}  // namespace tessary::store
