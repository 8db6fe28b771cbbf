#pragma once
// A real vault for command tests: an SQLite store in the world's temporary
// folder under a clock moved by hand, one saved profile and its unlocked
// session installed in the state.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/tests/app_state_fixture.h"
#include "store/clock.h"
#include "store/store.h"
#include "vault/item_crypto.h"
#include "vault/items.h"

namespace tessary::app::commands::testing {

class FixedWallClock final : public store::Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    std::scoped_lock lock(mutex_);
    return now_;
  }
  void set_unix_seconds(std::int64_t seconds) {
    std::scoped_lock lock(mutex_);
    now_ = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
};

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
  std::shared_ptr<FixedWallClock> clock = std::make_shared<FixedWallClock>();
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
