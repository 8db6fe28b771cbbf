#pragma once
// Real vaults for command tests: a local one over an SQLite store in the
// world's temporary folder under a clock moved by hand, and an account one
// whose server is the account-server double; each with its unlocked session
// installed in the state.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/tests/app_state_fixture.h"
#include "store/store.h"
#include "tests/support/account_server.h"
#include "tests/support/manual_clock.h"
#include "vault/item_crypto.h"
#include "vault/items.h"

namespace tessary::app::commands::testing {

// A stored profile for tests whose session is built from a fresh key: its
// key texts are stand-ins that nothing opens.
inline store::Profile vault_profile(std::string id, bool sync_enabled = false,
                                    std::string created_at = "2025-01-01T00:00:00.000Z") {
  store::Profile p;
  p.id = std::move(id);
  p.email = p.id + "@exemplo.com";
  p.kdf_iterations = 600000;
  p.encrypted_user_key = "2.x|y|z";
  p.local_verifier = "v";
  p.sync_enabled = sync_enabled;
  p.created_at = created_at;
  p.updated_at = std::move(created_at);
  return p;
}

struct VaultWorld {
  explicit VaultWorld(bool sync_enabled = false, std::string profile_id = "p1") {
    auto opened = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"}, clock);
    EXPECT_TRUE(opened);
    store = std::move(*opened);
    store::Profile profile = vault_profile(std::move(profile_id), sync_enabled);
    EXPECT_TRUE(store->save_profile(profile));
    session = vault::VaultSession::create(std::move(profile), *crypto::SymmetricKey::generate());
    w.state.install_store(*store);
    w.state.install_session(session);
  }

  // Saves an item given as its clear PascalCase payload; gives its id.
  std::string save(std::string_view payload) {
    auto data = store::OpenedCipherData::from_str(payload);
    EXPECT_TRUE(data) << payload;
    vault::ItemInput input;
    input.data = std::move(*data);
    auto saved = vault::save_item(*session, *store, std::nullopt, std::move(input));
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().message());
    return saved ? saved->id : std::string();
  }

  std::optional<store::CipherRecord> row(const std::string& id) const {
    auto found = store->get_cipher(session->profile_id(), id);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  // A text sealed under a key this session does not hold.
  static std::string foreign_sealed(std::string_view text) {
    store::Profile stranger;
    stranger.id = "stranger";
    auto other = vault::VaultSession::create(std::move(stranger), *crypto::SymmetricKey::generate());
    return other->encrypt_text(std::nullopt, text).value();
  }

  CommandAnswer call(CommandFunction f, std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    CommandArgs a(name, std::move(args));
    return f(&w.state, a);
  }

  app::test::AppWorld w;
  std::shared_ptr<tessary::test::ManualClock> clock = std::make_shared<tessary::test::ManualClock>(
      tessary::test::ManualClock::time_point(std::chrono::seconds(1'700'000'000)));
  std::optional<store::Store> store;
  vault::SessionPtr session;
};

// An account vault whose server is the plain-http double, over an SQLite
// file when asked. `unlock` caches an access token, so every request the
// double sees is the command's own (or the sync's that follows it, left
// unscripted to fail).
struct AccountVaultWorld {
  enum class Storage : std::uint8_t { None, Sqlite };

  explicit AccountVaultWorld(Storage storage = Storage::None) {
    if (storage == Storage::None) return;
    store.emplace(store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"}).value());
    w.state.install_store(*store);
  }

  // "perfil" at the double, of the organization "acme".
  store::Profile account_profile(std::string email = "ana@exemplo.com", bool sync_enabled = true) const {
    store::Profile p;
    p.id = "perfil";
    p.email = std::move(email);
    p.sync_enabled = sync_enabled;
    p.server_url = server.base_url();
    p.tenant_slug = "acme";
    return p;
  }

  // Installs the profile's session, saved first when there is a store.
  vault::SessionPtr unlock(store::Profile p, crypto::SymmetricKey key = crypto::SymmetricKey::generate().value(),
                           const std::string& token = "token-valido") {
    if (store) {
      EXPECT_TRUE(store->save_profile(p));
    }
    const std::string id = p.id;
    session = vault::VaultSession::create(std::move(p), std::move(key));
    w.state.install_session(session);
    w.state.session_holder().cache_access_token(id, token, 3600);
    return session;
  }

  CommandAnswer call(CommandFunction f, std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    CommandArgs a(name, std::move(args));
    return f(&w.state, a);
  }

  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  app::test::AppWorld w;
  std::optional<store::Store> store;
  vault::SessionPtr session;
};

inline AppError rejected_with(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  const auto& e = answer.error();
  return AppError::make(e.value("code", ""), e.value("message", ""));
}

}  // namespace tessary::app::commands::testing
