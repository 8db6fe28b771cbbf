/*
 * Checks how a session decides which organization keys to trust by comparing each listed key with
 * a pin, a copy of the key first seen, wrapped under the user key. install_org_keys takes the
 * organization rows and the stored pins, updates the session, and returns the pins to save and the
 * ids whose key changed. The caller must store those pins and pass them to the next run. A changed
 * key blocks encryption until accept_org_key trusts it or the old key returns. refresh_org_keys
 * does the same round with a store.
 */
#include "vault/org_keys.h"

#include <gtest/gtest.h>

#include "crypto/org_keys.h"
#include "crypto/symmetric.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using testing::make_session;

// The key is wrapped for the member, so opening it takes the member's private key. profile_id is
// left unset; a test that puts the row in a store has to fill it in.
store::OrganizationRecord org_row(const std::string& id, const crypto::SymmetricKey& key) {
  store::OrganizationRecord row;
  row.id = id;
  row.name = "Org " + id;
  row.encrypted_key = testing::org_key_for_member(key);
  return row;
}

// session refers into setup, so setup must be declared first and live as long.
class OrgKeys : public ::testing::Test {
 protected:
  testing::SessionSetup setup = make_session();
  VaultSession& session = *setup.session;
  crypto::SymmetricKey key_a = crypto::SymmetricKey::generate().value();
  crypto::SymmetricKey key_b = crypto::SymmetricKey::generate().value();
};

TEST_F(OrgKeys, FirstSightPinsAndSecondRunSavesNothing) {
  const OrgKeyInstall first = session.install_org_keys({org_row("o", key_a)}, {});
  ASSERT_EQ(first.pins_to_save.size(), 1u);
  EXPECT_EQ(first.pins_to_save[0].organization_id, "o");
  EXPECT_FALSE(first.pins_to_save[0].changed);
  EXPECT_TRUE(first.changed_org_ids.empty());
  EXPECT_TRUE(session.has_org_key("o"));
  EXPECT_TRUE(session.org_key("o").value() == key_a);
  // The pin opens with the user key alone, with no private key passed, and holds the key that was
  // installed.
  EXPECT_TRUE(crypto::decrypt_org_key(first.pins_to_save[0].pinned_key, setup.user_key, std::nullopt).value() == key_a);

  const OrgKeyInstall again = session.install_org_keys({org_row("o", key_a)}, first.pins_to_save);
  EXPECT_TRUE(again.pins_to_save.empty());
  EXPECT_TRUE(session.has_org_key("o"));
  // Without stored pins (the table may be missing) the session's own pin is used.
  const OrgKeyInstall from_memory = session.install_org_keys({org_row("o", key_a)}, {});
  EXPECT_TRUE(from_memory.pins_to_save.empty());
}

// Follows one organization from key_a to key_b and back, passing on the pins each run returns as a
// caller would.
TEST_F(OrgKeys, ChangedKeyIsRefusedUntilAcceptedOrBack) {
  const auto pins = session.install_org_keys({org_row("o", key_a)}, {}).pins_to_save;
  // Encrypted while key_a is still current, to show later that old content stays readable.
  const std::string old_content = session.encrypt_text(std::string("o"), "antigo").value();

  const OrgKeyInstall changed = session.install_org_keys({org_row("o", key_b)}, pins);
  ASSERT_EQ(changed.changed_org_ids, std::vector<std::string>{"o"});
  ASSERT_EQ(changed.pins_to_save.size(), 1u);
  EXPECT_TRUE(changed.pins_to_save[0].changed);
  // Only the mark changes. The pin still holds key_a, so the refused key_b does not become the
  // trusted one by being seen.
  EXPECT_EQ(changed.pins_to_save[0].pinned_key, pins[0].pinned_key);
  EXPECT_FALSE(session.has_org_key("o"));
  EXPECT_TRUE(session.org_key_changed("o"));
  // Reading falls back on the pinned key while writing is refused, so nothing new is encrypted
  // under a key the user has not accepted.
  EXPECT_EQ(session.decrypt_text(std::string("o"), old_content).value().view(), "antigo");
  EXPECT_EQ(session.encrypt_text(std::string("o"), "novo").error().kind(), VaultErrorKind::OrgKeyChanged);
  EXPECT_EQ(session.ensure_org_key("o").error().kind(), VaultErrorKind::OrgKeyChanged);

  const OrgKeyInstall still = session.install_org_keys({org_row("o", key_b)}, changed.pins_to_save);
  EXPECT_TRUE(still.pins_to_save.empty()) << "the mark is stored once";
  EXPECT_EQ(still.changed_org_ids, std::vector<std::string>{"o"});

  // key_a matches the pin again, but the stored pin still carries the mark, so one more save is
  // needed to clear it.
  const OrgKeyInstall back = session.install_org_keys({org_row("o", key_a)}, changed.pins_to_save);
  ASSERT_EQ(back.pins_to_save.size(), 1u);
  EXPECT_FALSE(back.pins_to_save[0].changed);
  EXPECT_TRUE(back.changed_org_ids.empty());
  EXPECT_TRUE(session.has_org_key("o"));
}

TEST_F(OrgKeys, AcceptTrustsTheCurrentKey) {
  const auto pins = session.install_org_keys({org_row("o", key_a)}, {}).pins_to_save;
  (void)session.install_org_keys({org_row("o", key_b)}, pins);
  // Accepting returns a new pin that wraps key_b without the mark. The session uses key_b at once,
  // without another install.
  const store::OrgKeyPin accepted = session.accept_org_key(org_row("o", key_b)).value();
  EXPECT_FALSE(accepted.changed);
  EXPECT_FALSE(session.org_key_changed("o"));
  EXPECT_TRUE(session.org_key("o").value() == key_b);
  EXPECT_TRUE(crypto::decrypt_org_key(accepted.pinned_key, setup.user_key, std::nullopt).value() == key_b);
  store::OrganizationRecord broken = org_row("o", key_b);
  broken.encrypted_key = "4.AAAA";
  EXPECT_EQ(session.accept_org_key(broken).error().kind(), VaultErrorKind::Crypto);
  EXPECT_TRUE(session.org_key("o").value() == key_b) << "a failed accept changes nothing";
}

TEST_F(OrgKeys, UnreadablePinIsReplacedAndUnreadableKeyWithoutPinIsSkipped) {
  const auto other_user_key = crypto::SymmetricKey::generate().value();
  // Wrapped under another user key, so this session cannot open it. Such a pin counts as no pin:
  // key_a is installed and a new pin replaces this one.
  const store::OrgKeyPin foreign{"o", crypto::wrap_key_b64(key_b, other_user_key).value(), false};
  const OrgKeyInstall install = session.install_org_keys({org_row("o", key_a)}, {foreign});
  ASSERT_EQ(install.pins_to_save.size(), 1u);
  EXPECT_NE(install.pins_to_save[0].pinned_key, foreign.pinned_key);
  EXPECT_TRUE(session.org_key("o").value() == key_a);

  store::OrganizationRecord unreadable = org_row("u", key_a);
  unreadable.encrypted_key = "4.AAAA";
  // With no pin to compare against, a key that cannot be opened is reported as missing, not as
  // changed. This list also leaves out "o", which the last check relies on.
  const OrgKeyInstall skipped = session.install_org_keys({unreadable}, {});
  EXPECT_TRUE(skipped.pins_to_save.empty());
  EXPECT_TRUE(skipped.changed_org_ids.empty());
  EXPECT_EQ(session.org_key("u").error().kind(), VaultErrorKind::MissingOrgKey);
  EXPECT_FALSE(session.org_key_changed("u"));
  EXPECT_EQ(session.org_key("o").error().kind(), VaultErrorKind::MissingOrgKey)
      << "an organization no longer listed loses its key";
}

TEST(OrgKeysWithoutPrivateKey, TypeFourKeysCannotOpen) {
  auto setup = make_session(false, false);
  const auto key = crypto::SymmetricKey::generate().value();
  // The pin wraps the same key as the row. "pinned" is therefore reported as changed because the
  // row's key cannot be opened without a private key, not because the two keys differ. "unpinned"
  // has nothing to compare with and is just missing.
  const store::OrgKeyPin pin{"pinned", crypto::wrap_key_b64(key, setup.user_key).value(), false};
  const OrgKeyInstall install =
      setup.session->install_org_keys({org_row("pinned", key), org_row("unpinned", key)}, {pin});
  EXPECT_EQ(install.changed_org_ids, std::vector<std::string>{"pinned"});
  EXPECT_TRUE(setup.session->org_key_changed("pinned"));
  EXPECT_FALSE(setup.session->org_key_changed("unpinned"));
  EXPECT_EQ(setup.session->org_key("unpinned").error().kind(), VaultErrorKind::MissingOrgKey);
}

// An empty list is taken as the full list of organizations, not as "no news", so the key installed
// before it is dropped.
TEST_F(OrgKeys, EmptyListEmptiesTheMaps) {
  (void)session.install_org_keys({org_row("o", key_a)}, {});
  (void)session.install_org_keys({}, {});
  EXPECT_FALSE(session.has_org_key("o"));
  EXPECT_FALSE(session.org_key_changed("o"));
}

TEST_F(OrgKeys, RefreshStoresThePins) {
  testing::TempStore temp;
  const store::Store& store = temp.store();
  // The store is new and does not hold the session's profile until it is saved here.
  ASSERT_TRUE(store.save_profile(session.profile()));
  store::SyncPlan plan;
  store::OrganizationRecord row = org_row("o", key_a);
  row.profile_id = session.profile_id();
  plan.organizations = std::vector<store::OrganizationRecord>{row};
  ASSERT_TRUE(store.apply_sync(session.profile_id(), plan));

  EXPECT_TRUE(refresh_org_keys(store, session).value().empty());
  const auto stored = store.list_org_key_pins(session.profile_id()).value();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].changed);
  EXPECT_TRUE(crypto::decrypt_org_key(stored[0].pinned_key, setup.user_key, std::nullopt).value() == key_a);

  // The same organization id arrives in a second sync with a different key, which the pin stored
  // by the first refresh must expose.
  row.encrypted_key = testing::org_key_for_member(key_b);
  plan.organizations = std::vector<store::OrganizationRecord>{row};
  ASSERT_TRUE(store.apply_sync(session.profile_id(), plan));
  EXPECT_EQ(refresh_org_keys(store, session).value(), std::vector<std::string>{"o"});
  const auto marked = store.list_org_key_pins(session.profile_id()).value();
  // Still one pin: the mark updates the stored entry instead of adding a second for the same
  // organization.
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_TRUE(marked[0].changed);
}

}  // namespace
}  // namespace tessary::vault
