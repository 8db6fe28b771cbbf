#pragma once
// Real vaults for command tests: one over an SQLite store in the world's
// temporary folder under a clock moved by hand (local, or syncing with the
// account-server double when asked), and an account one whose server is the
// double; each with its unlocked session installed in the state.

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
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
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

// Key generation is slow: one pair serves every test.
inline const crypto::RsaKeyPair& test_key_pair() {
  static const crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();
  return pair;
}

struct VaultOptions {
  bool sync_enabled = false;
  std::string profile_id = "p1";
  bool with_key_pair = false;  // the profile holds test_key_pair(), so organization keys open
  bool with_server = false;    // the profile's server is the plain-http double; a token is cached
};

struct VaultWorld {
  explicit VaultWorld(bool sync_enabled = false, std::string profile_id = "p1")
      : VaultWorld(VaultOptions{.sync_enabled = sync_enabled, .profile_id = std::move(profile_id)}) {}

  explicit VaultWorld(VaultOptions options) {
    if (options.with_server) server.emplace(tessary::test::AccountServerOptions{.tls = false});
    auto opened = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"}, clock);
    EXPECT_TRUE(opened);
    store = std::move(*opened);
    store::Profile profile = vault_profile(options.profile_id, options.sync_enabled);
    auto user_key = *crypto::SymmetricKey::generate();
    if (options.with_key_pair) {
      profile.public_key = test_key_pair().public_key;
      profile.encrypted_private_key = crypto::encrypt_text(test_key_pair().private_key.view(), user_key).value();
    }
    if (server) {
      profile.server_url = server->base_url();
      profile.tenant_slug = "acme";
    }
    EXPECT_TRUE(store->save_profile(profile));
    session = vault::VaultSession::create(std::move(profile), std::move(user_key));
    w.state.store_slot().install(*store);
    w.state.install_session(session);
    if (server) w.state.sessions().cache_access_token(options.profile_id, crypto::SecretText("token-valido"), 3600);
  }

  // Saves an item given as its clear PascalCase payload; gives its id.
  std::string save(std::string_view payload) {
    auto data = store::OpenedCipherData::from_str(payload);
    EXPECT_TRUE(data) << payload;
    vault::ItemInput input;
    input.data = std::move(*data);
    auto saved = vault::create_item(*session, *store, std::move(input));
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

  // Declared first: the state's tasks end before the server goes.
  std::optional<tessary::test::AccountServer> server;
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

  explicit AccountVaultWorld(Storage storage = Storage::None, std::shared_ptr<const store::Clock> wall_clock = nullptr)
      : w(std::move(wall_clock)) {
    if (storage == Storage::Sqlite) open_store();
  }

  // The SQLite file in the world's folder, installed in the state.
  void open_store() {
    store.emplace(store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"}).value());
    w.state.store_slot().install(*store);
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
    w.state.sessions().cache_access_token(id, crypto::SecretText(token), 3600);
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
