#include "vault/item_crypto.h"

#include <gtest/gtest.h>

#include "crypto/symmetric.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

store::CipherData full_login() {
  store::CipherData data;
  data.type = 1;
  data.name = "";
  data.notes = "";
  data.favorite = true;
  data.reprompt = 1;
  store::LoginData login;
  login.username = "ana";
  login.password = "s3nha";
  login.uris = {store::UriData{"https://a.example", 0}, store::UriData{std::nullopt, 3}};
  login.password_revision_date = "2024-01-02T03:04:05.678Z";
  data.login = login;
  store::AuthenticatorData auth;
  auth.totp = "JBSWY3DPEHPK3PXP";
  auth.algorithm = "SHA256";
  auth.digits = 8;
  data.authenticator = auth;
  data.fields = {store::FieldData{"pin", "1234", 1, 7}, store::FieldData{std::nullopt, "", 0, std::nullopt}};
  data.password_history = {store::PasswordHistoryData{"velha", "2023-05-06T07:08:09.000Z"}};
  data.edit = false;
  return data;
}

TEST(MapItemStrings, SealsEveryTextAndCopiesTheRest) {
  const auto setup = testing::make_session();
  const VaultSession& session = *setup.session;
  const store::CipherData plain = full_login();
  const store::CipherData sealed = map_item_strings(plain, seal_transform(session, std::nullopt)).value();

  EXPECT_TRUE(sealed.name.starts_with("2.")) << "an empty name is still sealed";
  EXPECT_FALSE(sealed.notes) << "an empty text comes out absent";
  ASSERT_EQ(sealed.login->uris.size(), 2u);
  EXPECT_FALSE(sealed.login->uris[1].uri);
  EXPECT_EQ(sealed.login->uris[1].match, 3);
  EXPECT_EQ(sealed.login->password_revision_date, plain.login->password_revision_date);
  EXPECT_EQ(sealed.authenticator->algorithm, "SHA256");
  EXPECT_EQ(sealed.authenticator->digits, 8);
  EXPECT_EQ(sealed.fields[0].type, 1);
  EXPECT_EQ(sealed.fields[0].linked_id, 7);
  EXPECT_FALSE(sealed.fields[1].name);
  EXPECT_FALSE(sealed.fields[1].value);
  EXPECT_EQ(sealed.password_history[0].last_used_date, "2023-05-06T07:08:09.000Z");
  EXPECT_EQ(sealed.edit, false);
  EXPECT_TRUE(sealed.favorite);
  EXPECT_EQ(sealed.reprompt, 1);

  const store::CipherData again = map_item_strings(plain, seal_transform(session, std::nullopt)).value();
  EXPECT_NE(again.login->password, sealed.login->password) << "fresh IV per field";

  store::CipherData expected = plain;
  expected.notes.reset();
  expected.fields[1].value.reset();
  EXPECT_EQ(map_item_strings(sealed, strict_open_transform(session, std::nullopt)).value(), expected);
}

TEST(MapItemStrings, FirstFailureStopsTheWalk) {
  int calls = 0;
  const FieldTransform failing = [&](std::string_view text) -> std::expected<std::string, VaultError> {
    ++calls;
    if (text == "ana") return std::unexpected(VaultError::missing_org_key());
    return std::string(text);
  };
  const auto mapped = map_item_strings(full_login(), failing);
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().kind(), VaultErrorKind::MissingOrgKey);
  EXPECT_EQ(calls, 2) << "name, then the user name; nothing after it";
}

TEST(MapItemStrings, ChangedOrganizationKeyRefusesSealingButStillOpens) {
  auto setup = testing::make_session();
  VaultSession& session = *setup.session;
  const auto key_a = crypto::SymmetricKey::generate().value();
  const auto key_b = crypto::SymmetricKey::generate().value();
  store::OrganizationRecord org{"", "o", "Org", testing::org_key_for_member(key_a), 0, 0};
  const auto pins = session.install_org_keys({org}, {}).pins_to_save;
  const store::CipherData sealed = map_item_strings(full_login(), seal_transform(session, std::string("o"))).value();
  org.encrypted_key = testing::org_key_for_member(key_b);
  (void)session.install_org_keys({org}, pins);
  EXPECT_EQ(map_item_strings(full_login(), seal_transform(session, std::string("o"))).error().kind(),
            VaultErrorKind::OrgKeyChanged);
  EXPECT_EQ(map_item_strings(sealed, strict_open_transform(session, std::string("o"))).value().login->password,
            "s3nha");
}

TEST(DecryptItem, PlaceholdersCountsAndFlags) {
  const auto setup = testing::make_session();
  const VaultSession& session = *setup.session;
  store::CipherRecord row;
  row.id = "i";
  row.data = map_item_strings(full_login(), seal_transform(session, std::nullopt)).value();
  row.data.login->password = crypto::encrypt_text("lost", crypto::SymmetricKey::generate().value()).value();
  row.attachments = nlohmann::json::parse(R"([{"Id":"a"},{"Id":"b"},{"Id":"c"}])");

  const ItemDetail detail = decrypt_item(session, row);
  EXPECT_EQ(detail.data.login->password, kUndecryptable);
  EXPECT_EQ(detail.data.login->username, "ana");
  EXPECT_EQ(detail.attachmentsCount, 3u);
  EXPECT_FALSE(detail.canEdit);
  EXPECT_EQ(map_item_strings(row.data, strict_open_transform(session, std::nullopt)).error().kind(),
            VaultErrorKind::Crypto);

  row.attachments = nlohmann::json::object();
  row.data.edit.reset();
  const ItemDetail other = decrypt_item(session, row);
  EXPECT_EQ(other.attachmentsCount, 0u);
  EXPECT_TRUE(other.canEdit);
  row.attachments.reset();
  EXPECT_EQ(decrypt_item(session, row).attachmentsCount, 0u);
}

}  // namespace
}  // namespace tessary::vault
