#pragma once
// Account login: the password grant against the account server, the
// profile and session built from its answer, and the offline check of a
// master password against a stored profile.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/token.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/secure_buffer.h"
#include "store/clock.h"
#include "store/records.h"
#include "vault/session.h"
#include "vault/vault_error.h"

namespace tessary::vault {

struct TwoFactor {
  std::int64_t provider = 0;
  std::string token;  // as typed; blanks around it are dropped
  bool remember = false;
};

struct PasswordLogin {
  std::string email;                  // as typed; trimmed and lower-cased before use
  crypto::SecureBuffer password;      // used unchanged
  std::optional<std::string> tenant;  // slug or id, sent only as a header
  std::string device_identifier;
  std::string device_name;
  std::optional<TwoFactor> two_factor;
};

struct AccountLogin {
  api::TokenResponse token;
  crypto::MasterKey master_key;
  crypto::KdfConfig kdf;
  crypto::SecureBuffer master_password_hash;  // Base64 text
};

// The e-mail as every step of the login uses it: Unicode white space
// trimmed, full lower-case mapping.
[[nodiscard]] std::string normalize_login_email(std::string_view email);

// Pre-login, key derivation (slow: run off the async runtime), then the
// password grant at "/identity/connect/token" without a bearer token. A
// refusal of the token endpoint is Login with its LoginError; a prelogin
// failure is Api; settings out of range are Crypto.
[[nodiscard]] std::expected<AccountLogin, VaultError> login_with_password(const api::ApiClient& client,
                                                                          const PasswordLogin& login);

struct InstalledLogin {
  store::Profile profile;
  SessionPtr session;
};

// Where a login is installed: the account and the server and device it
// signed in with. Named fields, so that no two texts can change places.
struct LoginPlace {
  std::string_view email;  // as typed; normalised here
  std::string_view server_url;
  std::string_view tenant_slug;  // the one asked for; the token's own wins
  std::string_view device_identifier;
};

// Builds the account profile (a new one, or an update of `stored`) and opens
// its session, holding the login's master password hash unless it is empty;
// the refresh token is sealed under the user key. Its times come from
// `clock` (the store's). Touches no store: the caller saves the profile.
[[nodiscard]] std::expected<InstalledLogin, VaultError> install_account_login(
    const std::optional<store::Profile>& stored, const AccountLogin& login, const LoginPlace& place,
    const store::Clock& clock);

// Checks a master password against the profile's local verifier (a full key
// derivation: run on the blocking pool) and gives the master password hash,
// or WrongPassword.
[[nodiscard]] std::expected<crypto::SecureBuffer, VaultError> verify_master_password(const store::Profile& profile,
                                                                                     std::string_view password);

}  // namespace tessary::vault
