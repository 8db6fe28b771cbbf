#pragma once
// A first start in miniature for the unlock and vault-creation tests: an
// AppState over a real SQLite store, a plain-http account-server double as
// the configured account server, and profiles made with a real master
// password at 100,000 iterations.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/base64.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "store/clock.h"
#include "store/store.h"
#include "tests/support/account_server.h"

namespace tessary::app::unlock_test {

inline constexpr const char* kTokenPath = "/identity/connect/token";
inline constexpr const char* kPreloginPath = "/api/accounts/prelogin";

inline const crypto::RsaKeyPair& key_pair() {
  static const crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();
  return pair;
}

// The old plain form of a private key: its DER in a type-2 text with zero IV and MAC.
inline std::string legacy_private_key() {
  const std::array<std::uint8_t, 16> iv{};
  const std::array<std::uint8_t, 32> mac{};
  return "2." + crypto::base64_encode(iv) + "|" + crypto::base64_encode(key_pair().private_key.span()) + "|" +
         crypto::base64_encode(mac);
}

inline crypto::MasterKey master_key_of(std::string_view password, std::string_view email) {
  const auto kdf = crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value();
  return crypto::derive_master_key(password, email, kdf).value();
}

// The password grant's answer for an account whose user key is wrapped under `password`'s key.
inline nlohmann::json grant_answer(const crypto::SymmetricKey& user_key, std::string_view password,
                                   std::string_view email, const std::string& access = "at-novo") {
  return {{"access_token", access},
          {"expires_in", 3600},
          {"refresh_token", "rt-novo"},
          {"Key", crypto::wrap_user_key(user_key, master_key_of(password, email)).value()},
          {"Kdf", 0},
          {"KdfIterations", 100000}};
}

struct UnlockWorld {
  app::test::AppWorld w;
  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  std::optional<store::Store> store;
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();

  UnlockWorld() {
    auto opened = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
    EXPECT_TRUE(opened);
    store = std::move(*opened);
    w.state.store_slot().install(*store);
    EXPECT_TRUE(w.state.config().update([&](AppConfig& c) { c.account_server_url = server.base_url(); }));
  }

  // A stored profile opened by `password`; an account one syncs with the double.
  store::Profile save_profile(const std::string& id, std::string_view password, bool sync_enabled,
                              bool legacy_key = false) {
    store::Profile p;
    p.id = id;
    p.email = id + "@exemplo.com";
    p.kdf_type = 0;
    p.kdf_iterations = 100000;
    const auto master = master_key_of(password, p.email);
    p.encrypted_user_key = crypto::wrap_user_key(user_key, master).value();
    p.local_verifier = crypto::local_unlock_verifier(master).value();
    p.public_key = key_pair().public_key;
    p.encrypted_private_key =
        legacy_key ? legacy_private_key() : crypto::encrypt_text(key_pair().private_key.view(), user_key).value();
    p.sync_enabled = sync_enabled;
    if (sync_enabled) {
      p.server_url = server.base_url();
      p.device_identifier = "aparelho-1";
      p.encrypted_refresh_token = crypto::encrypt_text("rt-0", user_key).value();
    }
    p.created_at = store::now_rfc3339(store->clock());
    p.updated_at = p.created_at;
    EXPECT_TRUE(store->save_profile(p));
    return p;
  }

  // The sign-in the account step leaves pending for the vault's creation:
  // the double's account of `email`, its user key wrapped under `password`'s
  // key, with the access token "at-1" for an hour.
  void sign_in_pending(const std::string& email, std::string_view password) {
    const auto master = master_key_of(password, email);
    PendingLogin login;
    login.email = email;
    login.tenant_slug = "acme";
    login.server_url = server.base_url();
    login.token.access_token = "at-1";
    login.token.expires_in = 3600;
    login.token.refresh_token = "rt-1";
    login.token.key = crypto::wrap_user_key(user_key, master).value();
    login.token.private_key = crypto::encrypt_text(key_pair().private_key.view(), user_key).value();
    login.token.kdf = 0;
    login.token.kdf_iterations = 100000;
    login.key = crypto::SecureBuffer::copy_of(master.raw());
    login.secret = crypto::hash_master_password(master, password).value();
    w.state.sign_ins().park(std::move(login));
  }

  // The double's answers for a sync that finds nothing, and for the upkeep
  // after it, which finds no organization waiting for an enrolment.
  void answer_empty_sync() {
    const auto empty = nlohmann::json::array();
    server.on("GET", "/api/sync",
              tessary::test::Reply::json(200, {{"Profile", {{"Organizations", empty}}},
                                               {"Folders", empty},
                                               {"Collections", empty},
                                               {"Ciphers", empty},
                                               {"Policies", empty}}));
    server.on("GET", "/api/organizations/admin-recovery/auto-enroll-pending",
              tessary::test::Reply::json(200, {{"data", empty}}));
  }

  [[nodiscard]] store::Profile stored(const std::string& id) const { return store->get_profile(id).value().value(); }

  // Calls a command as the dispatcher would, with the JSON arguments given.
  commands::CommandAnswer call(commands::CommandFunction command, std::string_view name, nlohmann::json args) {
    commands::CommandArgs a(name, std::move(args));
    return command(&w.state, a);
  }
  // The code of an AppError answer ("" for a success).
  static std::string code_of(const commands::CommandAnswer& answer) {
    if (answer) return "";
    return answer.error().is_object() ? answer.error().value("code", "?") : answer.error().dump();
  }
  [[nodiscard]] std::size_t password_grants() const {
    std::size_t n = 0;
    for (const auto& r : server.requests_to("POST", kTokenPath)) {
      if (r.body.find("grant_type=password") != std::string::npos) ++n;
    }
    return n;
  }
};

}  // namespace tessary::app::unlock_test
