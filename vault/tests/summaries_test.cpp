/*
 * Checks how stored items become list rows. The fixture seals a plain item with the session's user
 * key, and item_summaries opens it again and derives a subtitle, host and flags according to the
 * item type. Building the list drops pending deletes but keeps row order; sorting is a separate
 * call to sort_summaries.
 */
#include "vault/summaries.h"

#include <gtest/gtest.h>

#include "crypto/symmetric.h"
#include "vault/item_crypto.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

TEST(LoginHost, Table) {
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"HTTPS://user:pw@www.Example.COM:8443/path?q#f", "example.com"},
      {"  http://www.www.sub.example.org  ", "sub.example.org"},
      {"https://WWW.Example.com", "www.example.com"},
      {"http://intranet:8080/", std::nullopt},
      {"androidapp://com.example.app", std::nullopt},
      {"example.com", std::nullopt},
      {"ftp://files.example.com", std::nullopt},
      {"https://ÁRVORE.example", "árvore.example"},
  };
  for (const auto& [uri, host] : cases) EXPECT_EQ(login_host(uri), host) << uri;
}

class Summaries : public ::testing::Test {
 protected:
  // Seals with no organization id, so the user key is used. Tests change the returned record
  // afterwards to set sync state, deletion date or a broken name.
  store::CipherRecord row(const store::OpenedCipherData& plain, std::string id = "id") {
    store::CipherRecord r;
    r.id = std::move(id);
    r.revision_date = "2024-01-01T00:00:00.000Z";
    r.data = seal_item(plain, seal_transform(*setup.session, std::nullopt)).value();
    return r;
  }
  static store::OpenedCipherData item(std::int64_t type, std::string name) {
    store::OpenedCipherData d;
    d.type = type;
    d.name = std::move(name);
    return d;
  }
  ItemSummary one(const store::CipherRecord& r) {
    const auto list = item_summaries(*setup.session, {r});
    EXPECT_EQ(list.size(), 1u);
    // EXPECT_EQ records a failure but carries on, so an empty list must not be indexed.
    return list.empty() ? ItemSummary{} : list[0];
  }
  // GoogleTest builds a new fixture object for each test, so keys and session are not shared
  // between tests.
  testing::SessionSetup setup = testing::make_session();
};

TEST_F(Summaries, LoginRowWithHostFromTheFirstWebAddress) {
  store::OpenedCipherData login = item(1, "Banco");
  login.login = store::OpenedLoginData{};
  login.login->username = "ana";
  login.login->totp = "JBSWY3DPEHPK3PXP";
  // The first entry has no address and the second is not a web address; both must be skipped to
  // reach bank.example.
  login.login->uris.push_back(store::OpenedUriData{std::nullopt, std::nullopt});
  login.login->uris.push_back(store::OpenedUriData{crypto::SecretText("androidapp://bank"), 0});
  login.login->uris.push_back(store::OpenedUriData{crypto::SecretText("https://www.bank.example/login"), 0});
  login.favorite = true;
  // The stored number becomes a yes or no flag, and 2 counts as yes.
  login.reprompt = 2;
  login.edit = false;
  const ItemSummary s = one(row(login));
  EXPECT_EQ(s.name, "Banco");
  EXPECT_EQ(s.subtitle, "ana");
  EXPECT_EQ(s.host, "bank.example");
  EXPECT_TRUE(s.hasTotp);
  EXPECT_TRUE(s.favorite);
  EXPECT_TRUE(s.reprompt);
  EXPECT_FALSE(s.canEdit);
  EXPECT_EQ(s.cipherType, 1);
}

TEST_F(Summaries, CardIdentityAuthenticatorSubtitles) {
  store::OpenedCipherData card = item(3, "Cartão");
  card.card = store::OpenedCardData{};
  card.card->brand = "Visa";
  card.card->number = "4111 1111 1111 1234";
  // The last four digits are shown after the brand, and a missing brand takes its space away with
  // it.
  EXPECT_EQ(one(row(card)).subtitle, "Visa \u2022\u2022\u2022\u2022 1234");
  card.card->brand.reset();
  EXPECT_EQ(one(row(card)).subtitle, "\u2022\u2022\u2022\u2022 1234");
  card.card->number = "12";
  EXPECT_EQ(one(row(card)).subtitle, "\u2022\u2022\u2022\u2022 12");
  // A number without digits still gives the dots and their trailing space, while an absent number
  // with no brand gives no subtitle.
  card.card->number = "sem dígitos";
  EXPECT_EQ(one(row(card)).subtitle, "\u2022\u2022\u2022\u2022 ");
  card.card->number.reset();
  EXPECT_FALSE(one(row(card)).subtitle);

  store::OpenedCipherData identity = item(4, "Eu");
  identity.identity = store::OpenedIdentityData{};
  // The middle name is ignored: with the first name missing, the subtitle is just "Silva".
  identity.identity->middle_name = "Maria";
  identity.identity->last_name = "Silva";
  EXPECT_EQ(one(row(identity)).subtitle, "Silva");
  identity.identity->first_name = "Ana";
  EXPECT_EQ(one(row(identity)).subtitle, "Ana Silva");

  store::OpenedCipherData auth = item(5, "2FA");
  auth.authenticator = store::OpenedAuthenticatorData{};
  // An empty account name counts as missing, so the issuer takes its place.
  auth.authenticator->account_name = "";
  auth.authenticator->issuer = "ACME";
  const ItemSummary a = one(row(auth));
  EXPECT_EQ(a.subtitle, "ACME");
  EXPECT_TRUE(a.hasTotp) << "an authenticator always has a code";
  EXPECT_FALSE(one(row(item(2, "Nota"))).subtitle);
  EXPECT_FALSE(one(row(item(2, "Nota"))).hasTotp);
}

TEST_F(Summaries, PendingDeleteTrashAndUnreadableNames) {
  store::CipherRecord gone = row(item(2, "gone"), "1");
  gone.sync_state = store::SyncState::pending_delete;
  store::CipherRecord trashed = row(item(2, "trashed"), "2");
  trashed.deleted_date = "2024-02-02T00:00:00.000Z";
  store::CipherRecord lost = row(item(2, "x"), "3");
  // Replaces just the name with one under a foreign key, so the row still lists with a
  // placeholder.
  lost.data.name = crypto::encrypt_text("x", crypto::SymmetricKey::generate().value()).value();
  store::CipherRecord lower = row(item(2, "alpha"), "4");
  store::CipherRecord upper = row(item(2, "ALPHA B"), "5");
  store::CipherRecord prefix = row(item(2, "Alph"), "6");
  store::CipherRecord same_first = row(item(2, "zeta"), "7");  // equal once lower-cased: row order kept
  store::CipherRecord same_second = row(item(2, "ZETA"), "8");

  // Eight rows go in and the pending delete drops out. The rest keep their input order, so the
  // trashed row is first and the unreadable one second until sorted.
  auto list = item_summaries(*setup.session, {gone, trashed, lost, same_first, lower, upper, same_second, prefix});
  ASSERT_EQ(list.size(), 7u);
  EXPECT_TRUE(list[0].deleted);
  EXPECT_EQ(list[1].name, kUndecryptable);
  sort_summaries(list);
  std::vector<std::string> ids;
  for (const auto& s : list) ids.push_back(s.id);
  // "alph" sorts before "alpha", and "alpha" before "alpha b", as a prefix comes first. The
  // trashed row is sorted by name among the others, and 7 stays ahead of 8.
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "6", "4", "5", "2", "7", "8"}));
}

}  // namespace
}  // namespace tessary::vault
