/*
 * Checks that items survive sealing and opening, and what the sealed form leaves out. seal_item
 * walks an item and hands its texts to a transform bound to a session and an owner. open_item with
 * the strict transform walks it back and fails on a text that does not open, while decrypt_item
 * puts a placeholder there. Later tests hold the batch helpers, ItemSealer and ListingOpener, to
 * the results of the session's own transforms. Texts opened as views live in an OpenedTexts, so
 * they must be read before its clear().
 */
#include "vault/item_crypto.h"

#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

#include "crypto/symmetric.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using crypto::SecretText;

// Opened items hold plain secrets, so an accidental copy has to fail at compile time; a copy is
// made by an explicit clone(). Moves stay allowed and cannot throw, and sealed data carries no
// such limit.
static_assert(!std::is_copy_constructible_v<store::OpenedCipherData>, "an opened item copies only through clone()");
static_assert(!std::is_copy_assignable_v<store::OpenedCipherData>);
static_assert(!std::is_copy_constructible_v<store::OpenedLoginData>);
static_assert(!std::is_copy_constructible_v<store::OpenedFieldData>);
static_assert(!std::is_copy_constructible_v<ItemDetail>);
static_assert(std::is_nothrow_move_constructible_v<store::OpenedCipherData>);
static_assert(std::is_copy_constructible_v<store::CipherData>, "sealed texts copy freely");

std::optional<SecretText> text(std::string_view value) { return SecretText(value); }

// A sealed item as the export reads it from its row: views into its JSON
// text, kept by the test.
store::CipherDataView view_of(const store::CipherData& data) {
  // The returned view points into these strings, so they live until the program ends. Each one
  // sits behind a unique_ptr because growing the vector would otherwise move the string objects,
  // and a short string keeps its characters inside the object.
  static std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(store::cipher_data_to_json(data)));
  kept.push_back(std::make_unique<std::string>());
  // The last two entries belong to this call: the JSON text at size() - 2 and, at the back, the
  // second string the reader is given.
  return store::read_cipher_data_view(*kept[kept.size() - 2], *kept.back()).value();
}

// Every member of an item, whatever its text type, as one compact text.
template <class Text>
std::string json_of(const store::BasicCipherData<Text>& data) {
  std::string out;
  store::JsonWriter writer(out);
  data.serialize(writer);
  return out;
}

// A login that mixes filled, empty and absent texts with plain values, so one sealing shows how
// each kind is treated.
store::OpenedCipherData full_login() {
  store::OpenedCipherData data;
  data.type = 1;
  // The name is a plain member and the notes are optional. Both are empty here, yet sealing keeps
  // the first and drops the second.
  data.name = "";
  data.notes = text("");
  data.favorite = true;
  data.reprompt = 1;
  store::OpenedLoginData login;
  login.username = text("ana");
  login.password = text("s3nha");
  login.uris.push_back(store::OpenedUriData{text("https://a.example"), 0});
  // A URI entry with no text still carries a match value, so the entry itself must survive
  // sealing.
  login.uris.push_back(store::OpenedUriData{std::nullopt, 3});
  login.password_revision_date = "2024-01-02T03:04:05.678Z";
  data.login = std::move(login);
  store::OpenedAuthenticatorData auth;
  auth.totp = text("JBSWY3DPEHPK3PXP");
  auth.algorithm = "SHA256";
  auth.digits = 8;
  data.authenticator = std::move(auth);
  data.fields.push_back(store::OpenedFieldData{text("pin"), text("1234"), 1, 7});
  data.fields.push_back(store::OpenedFieldData{std::nullopt, text(""), 0, std::nullopt});
  data.password_history.push_back(store::OpenedPasswordHistoryData{text("velha"), "2023-05-06T07:08:09.000Z"});
  data.edit = false;
  return data;
}

// Every part present and every text non-empty, so a round trip keeps all of them.
store::OpenedCipherData every_part() {
  store::OpenedCipherData data = full_login();
  data.name = "Tudo";
  // Empty notes and an empty field value would come back absent and break the equality of a round
  // trip, so both get a text here.
  data.notes = text("notas");
  data.fields[1].value = text("v");
  data.secure_note = store::SecureNoteData{0};
  store::OpenedCardData card;
  // Walking the key table fills whatever members it lists, and the index makes each text distinct,
  // so two swapped members would show up as a difference. Index 2 is the card number, which the
  // clone test reads back as "card 2".
  for (std::size_t i = 0; i < store::card_data_keys().size(); ++i) {
    card.*store::card_data_field<SecretText>(i) = text("card " + std::to_string(i));
  }
  data.card = std::move(card);
  store::OpenedIdentityData identity;
  for (std::size_t i = 0; i < store::identity_data_keys().size(); ++i) {
    identity.*store::identity_data_field<SecretText>(i) = text("identity " + std::to_string(i));
  }
  data.identity = std::move(identity);
  data.authenticator->issuer = text("ACME");
  data.authenticator->account_name = text("ana@example.com");
  return data;
}

TEST(OpenedItem, CloneIsEqualAndIndependent) {
  const store::OpenedCipherData original = every_part();
  store::OpenedCipherData copy = original.clone();
  EXPECT_EQ(copy, original);
  // data() gives the address of the text, so this compares buffers and not contents; equal
  // contents were checked just above.
  EXPECT_NE(copy.login->password->data(), original.login->password->data()) << "its own buffers";
  copy.card->number = text("other");
  EXPECT_NE(copy, original);
  EXPECT_EQ(*original.card->number, "card 2");
}

// Two full rounds: the second seals what the first opened, which shows that opening loses nothing
// that sealing needs.
TEST(OpenedItem, SealedOpenedSealedOpenedRoundTrip) {
  const auto setup = testing::make_session();
  const VaultSession& session = *setup.session;
  const store::OpenedCipherData plain = every_part();
  const store::CipherData sealed = seal_item(plain, seal_transform(session, std::nullopt)).value();
  const store::OpenedCipherData opened = open_item(sealed, strict_open_transform(session, std::nullopt)).value();
  EXPECT_EQ(opened, plain);
  const store::CipherData sealed_again = seal_item(opened, seal_transform(session, std::nullopt)).value();
  // Sealing draws a new IV each time, so equal plain texts give different sealed texts; equality
  // can be judged on opened items alone.
  EXPECT_NE(sealed_again, sealed) << "fresh IVs";
  EXPECT_EQ(open_item(sealed_again, strict_open_transform(session, std::nullopt)).value(), opened);
}

// Texts go through the transform, while dates, numbers, flags and the authenticator's algorithm
// are copied as they are and stay readable in the sealed item.
TEST(MapItemStrings, SealsEveryTextAndCopiesTheRest) {
  const auto setup = testing::make_session();
  const VaultSession& session = *setup.session;
  const store::OpenedCipherData plain = full_login();
  const store::CipherData sealed = seal_item(plain, seal_transform(session, std::nullopt)).value();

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

  const store::CipherData again = seal_item(plain, seal_transform(session, std::nullopt)).value();
  EXPECT_NE(again.login->password, sealed.login->password) << "fresh IV per field";

  // Sealing turned the two empty texts into absent ones, so the opened item equals the original
  // with those two reset, not the original itself.
  store::OpenedCipherData expected = plain.clone();
  expected.notes.reset();
  expected.fields[1].value.reset();
  EXPECT_EQ(open_item(sealed, strict_open_transform(session, std::nullopt)).value(), expected);
}

TEST(MapItemStrings, FirstFailureStopsTheWalk) {
  int calls = 0;
  // This transform stands in for the session's and counts its calls. The empty name is call 1,
  // "ana" is call 2 and fails, and the empty notes add no call of their own.
  const SealTransform failing = [&](std::string_view text) -> std::expected<std::string, VaultError> {
    ++calls;
    if (text == "ana") return std::unexpected(VaultError::missing_org_key());
    return std::string(text);
  };
  const auto mapped = seal_item(full_login(), failing);
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().kind(), VaultErrorKind::MissingOrgKey);
  EXPECT_EQ(calls, 2) << "name, then the user name; nothing after it";
}

// A session that meets a different key for a known organization stops sealing for it, but keeps
// the earlier key so that texts already sealed with it can be read.
TEST(MapItemStrings, ChangedOrganizationKeyRefusesSealingButStillOpens) {
  auto setup = testing::make_session();
  VaultSession& session = *setup.session;
  const auto key_a = crypto::SymmetricKey::generate().value();
  const auto key_b = crypto::SymmetricKey::generate().value();
  store::OrganizationRecord org{"", "o", "Org", testing::org_key_for_member(key_a), 0, 0};
  // The first install has no pins to compare with and returns the ones to save. Passing them to
  // the second install is what lets the session see that key_b differs from key_a.
  const auto pins = session.install_org_keys({org}, {}).pins_to_save;
  const store::CipherData sealed = seal_item(full_login(), seal_transform(session, std::string("o"))).value();
  org.encrypted_key = testing::org_key_for_member(key_b);
  (void)session.install_org_keys({org}, pins);
  EXPECT_EQ(seal_item(full_login(), seal_transform(session, std::string("o"))).error().kind(),
            VaultErrorKind::OrgKeyChanged);
  EXPECT_EQ(open_item(sealed, strict_open_transform(session, std::string("o"))).value().login->password, "s3nha");
}

// decrypt_item gives a view even when part of the row does not open, and works out the attachment
// count and the edit flag from the row.
TEST(DecryptItem, PlaceholdersCountsAndFlags) {
  const auto setup = testing::make_session();
  const VaultSession& session = *setup.session;
  store::CipherRecord row;
  row.id = "i";
  row.data = seal_item(full_login(), seal_transform(session, std::nullopt)).value();
  // The key is generated and dropped in the same expression, so this password cannot be opened by
  // the session.
  row.data.login->password = crypto::encrypt_text("lost", crypto::SymmetricKey::generate().value()).value();
  row.attachments = nlohmann::json::parse(R"([{"Id":"a"},{"Id":"b"},{"Id":"c"}])");

  const ItemDetail detail = decrypt_item(session, row);
  EXPECT_EQ(detail.data.login->password, kUndecryptable);
  EXPECT_EQ(detail.data.login->username, "ana");
  EXPECT_EQ(detail.attachmentsCount, 3u);
  EXPECT_FALSE(detail.canEdit);
  // The same row under the strict transform fails as a whole. Callers that must not lose a text
  // need this one, since the lenient view hides the failure behind the placeholder.
  EXPECT_EQ(open_item(row.data, strict_open_transform(session, std::nullopt)).error().kind(), VaultErrorKind::Crypto);

  // An attachment value that is not an array counts as none, as does an absent one. An absent edit
  // flag means the item may be edited; an explicit false denies it.
  row.attachments = nlohmann::json::object();
  row.data.edit.reset();
  const ItemDetail other = decrypt_item(session, row);
  EXPECT_EQ(other.attachmentsCount, 0u);
  EXPECT_TRUE(other.canEdit);
  row.attachments.reset();
  EXPECT_EQ(decrypt_item(session, row).attachmentsCount, 0u);
}

// The batch sealer and the listing's opener give what the session's own
// transforms give, for every owner: personal, an organization whose key is
// held, one whose key changed, one whose key is missing.
TEST(ItemSealer, SealsAndOpensAsTheSessionDoes) {
  auto setup = testing::make_session();
  VaultSession& session = *setup.session;
  const auto held = crypto::SymmetricKey::generate().value();
  const auto before = crypto::SymmetricKey::generate().value();
  store::OrganizationRecord held_org{"", "held", "Org", testing::org_key_for_member(held), 0, 0};
  store::OrganizationRecord changed_org{"", "changed", "Org", testing::org_key_for_member(before), 0, 0};
  const auto pins = session.install_org_keys({held_org, changed_org}, {}).pins_to_save;
  const store::CipherData sealed_before =
      seal_item(full_login(), seal_transform(session, std::string("changed"))).value();
  // Installing a new key with the earlier pins puts "changed" into the refused state, while the
  // text sealed just before still needs the old key.
  changed_org.encrypted_key = testing::org_key_for_member(crypto::SymmetricKey::generate().value());
  (void)session.install_org_keys({held_org, changed_org}, pins);

  const std::optional<std::string> owners[] = {std::nullopt, "held", "changed", "missing"};
  // Sealer, opener and text store outlive both rounds, so the second round runs on whatever they
  // hold from the first and must give the same results.
  ItemSealer sealer(session);
  ListingOpener opener(session);
  OpenedTexts texts;
  for (int round = 0; round < 2; ++round) {
    for (const auto& owner : owners) {
      const auto ours = seal_item(full_login(), sealer.transform(owner));
      const auto theirs = seal_item(full_login(), seal_transform(session, owner));
      ASSERT_EQ(ours.has_value(), theirs.has_value()) << owner.value_or("(pessoal)");
      // "changed" and "missing" stop here once both sides fail with the same kind of error. The
      // personal owner and "held" go on to the opening half.
      if (!ours) {
        EXPECT_EQ(ours.error().kind(), theirs.error().kind());
        continue;
      }
      EXPECT_NE(ours->login->password, theirs->login->password) << "fresh IVs";
      EXPECT_EQ(open_item(*ours, strict_open_transform(session, owner)).value(),
                open_item(*theirs, strict_open_transform(session, owner)).value());
      store::CipherRecord row;
      row.organization_id = owner;
      row.data = *ours;
      // One text that does not open goes into each row, so the comparison below covers the
      // placeholder as well as the readable texts.
      row.data.login->password = crypto::encrypt_text("perdida", crypto::SymmetricKey::generate().value()).value();
      const store::CipherDataView opened = open_item_view(opener, owner, view_of(row.data), texts);
      // One side holds views and the other SecretText, so they are different types; both are
      // written as JSON and compared as text.
      EXPECT_EQ(json_of(opened), json_of(decrypt_item(session, row).data));
      EXPECT_EQ(opened.login->password, kUndecryptable);
      // The views in opened point into texts, so the clear comes after the last comparison.
      texts.clear();
    }
    // A row sealed under an organization's key that changed since still opens.
    EXPECT_EQ(open_item_view(opener, "changed", view_of(sealed_before), texts).login->password, "s3nha");
    texts.clear();
  }
}

// Every view given out keeps reading its own text while more are kept, past
// the room of a block and with a text longer than a block; after clear() the
// next texts are kept again.
TEST(OpenedTexts, ViewsLastUntilClear) {
  OpenedTexts texts;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> expected;
    std::vector<std::string_view> views;
    for (int i = 0; i < 3000; ++i) {
      // Lengths vary: text 7 is forty letters 'h' plus "7", 41 characters, and text 8 is five
      // letters 'i' plus "8", 6 characters.
      expected.push_back(std::string(i % 7 == 0 ? 40 : 5, static_cast<char>('a' + i % 26)) + std::to_string(i));
      // Text 1500 becomes 9 + 102400 = 102409 characters and falls in the middle of the run, so
      // short texts are kept both before and after it.
      if (i == 1500) expected.back() += std::string(100 * 1024, 'x');
      views.push_back(texts.keep(expected.back()));
    }
    // An empty text is kept like the others and must read back as empty.
    views.push_back(texts.keep(""));
    expected.emplace_back();
    // Reading starts after the last keep(), so a view broken by later growth would be caught here.
    for (std::size_t i = 0; i < views.size(); ++i)
      ASSERT_EQ(views[i], expected[i]) << "round " << round << " text " << i;
    texts.clear();
  }
}

}  // namespace
}  // namespace tessary::vault
