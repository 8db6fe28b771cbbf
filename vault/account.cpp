/*
 * Turns an e-mail and a master password into a signed-in account, then into a profile and an open
 * session. login_with_password fetches the key derivation settings, derives the master key and its
 * hash, and trades the hash for tokens; install_account_login builds the profile from that result
 * and seals the refresh token through the session. verify_master_password works from a stored
 * profile, without an ApiClient. Each step returns its VaultError at once, so later steps can rely
 * on the earlier values.
 */
#include "vault/account.h"

#include <string>
#include <vector>

#include "api/login.h"
#include "api/request.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "vault/ids.h"
#include "vault/kdf.h"

namespace tessary::vault {
namespace {

// The hash is what the token request sends as its password; the master key is not sent, and later
// opens the session.
struct DerivedKeys {
  crypto::MasterKey master_key;
  crypto::SecureBuffer hash;
};

// The e-mail is an input to the key, so it must be the normalised text that also goes to prelogin
// and into the username field.
std::expected<DerivedKeys, VaultError> derive(std::string_view password, std::string_view email,
                                              const crypto::KdfConfig& kdf) {
  auto master_key = crypto::derive_master_key(password, email, kdf);
  if (!master_key) return std::unexpected(VaultError::crypto(master_key.error()));
  auto hash = crypto::hash_master_password(*master_key, password);
  if (!hash) return std::unexpected(VaultError::crypto(hash.error()));
  return DerivedKeys{std::move(*master_key), std::move(*hash)};
}

// The password grant's request, fields in their fixed order.
api::HttpRequest token_request(const api::ApiClient& client, const PasswordLogin& login, std::string_view email,
                               const crypto::SecureBuffer& hash) {
  std::vector<api::FormField> fields{{"grant_type", "password"},
                                     {"username", email},
                                     {"password", hash.view()},
                                     {"scope", "api offline_access"},
                                     {"client_id", "desktop"},
                                     {"deviceType", "6"},
                                     {"deviceIdentifier", login.device_identifier},
                                     {"deviceName", login.device_name}};
  // Declared outside the block so that the text is still alive when set_form_body reads the
  // fields.
  std::string provider;
  if (login.two_factor) {
    provider = std::to_string(login.two_factor->provider);
    fields.emplace_back("twoFactorProvider", provider);
    fields.emplace_back("twoFactorToken", crypto::trim_white_space(login.two_factor->token));
    // Left out altogether when false; no "false" value is sent.
    if (login.two_factor->remember) fields.emplace_back("twoFactorRemember", "true");
  }
  api::HttpRequest request = api::new_api_request(client, api::Method::Post, "/identity/connect/token");
  api::set_form_body(request, fields);
  if (login.tenant) api::add_token_tenant_header(request, *login.tenant);
  return request;
}

// Gives a failed exchange or an unreadable token answer the same Login kind as a refusal by the
// server, so callers handle one kind for the whole token step.
VaultError login_failure(api::ApiError error) { return VaultError::login(api::LoginError{std::move(error)}); }

// An empty slug in the token is an answer too: it means no tenant and overrides the typed one.
// With "beta" typed, a token slug "acme" gives "acme", an empty one gives nullopt, and only a
// token without the field gives "beta".
std::optional<std::string> tenant_slug_of(const api::TokenResponse& token, std::string_view typed) {
  if (token.tenant_slug) {
    if (token.tenant_slug->empty()) return std::nullopt;
    return *token.tenant_slug;
  }
  if (typed.empty()) return std::nullopt;
  return std::string(typed);
}

std::string without_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

}  // namespace

std::string normalize_login_email(std::string_view email) { return crypto::to_lower(crypto::trim_white_space(email)); }

std::expected<AccountLogin, VaultError> login_with_password(const api::ApiClient& client, const PasswordLogin& login) {
  const std::string email = normalize_login_email(login.email);
  // Must come first: the account's own settings decide which key the password yields.
  auto settings = api::prelogin(client, email);
  if (!settings) return std::unexpected(VaultError::api(settings.error()));
  auto kdf = kdf_from(settings->kdf, settings->kdf_iterations, settings->kdf_memory, settings->kdf_parallelism);
  if (!kdf) return std::unexpected(kdf.error());
  auto keys = derive(login.password.view(), email, *kdf);
  if (!keys) return std::unexpected(keys.error());

  auto response = api::send_request(token_request(client, login, email, keys->hash));
  if (!response) return std::unexpected(login_failure(response.error()));
  // A response that arrived can still carry an error status; its body is mapped to a login error
  // here and must not be read as a token.
  if (!response->success()) return std::unexpected(VaultError::login(api::map_login_error(*response)));
  auto token = api::read_token_response(*response);
  if (!token) return std::unexpected(login_failure(token.error()));
  // The key and settings travel with the token so that the install step need not repeat the slow
  // derivation.
  return AccountLogin{std::move(*token), std::move(keys->master_key), *kdf, std::move(keys->hash)};
}

std::expected<InstalledLogin, VaultError> install_account_login(const std::optional<store::Profile>& stored,
                                                                const AccountLogin& login, const LoginPlace& place,
                                                                const store::Clock& clock) {
  const api::TokenResponse& token = login.token;
  const crypto::MasterKey& master_key = login.master_key;
  const crypto::KdfConfig& kdf = login.kdf;
  // Without the encrypted user key no session could be opened, so this stops before an id or
  // verifier is made.
  if (!token.key) {
    return std::unexpected(VaultError::invalid_input("a conta não tem chave de criptografia configurada"));
  }
  // Read once, so a new profile has equal created_at and updated_at.
  const std::string now = store::now_rfc3339(clock);
  store::Profile profile;
  if (stored) {
    // Keeping the id makes a repeated login an update of the same profile; only a first login
    // draws a new one.
    profile.id = stored->id;
  } else {
    auto id = new_uuid_v4();
    if (!id) return std::unexpected(id.error());
    profile.id = *id;
  }
  auto verifier = crypto::local_unlock_verifier(master_key);
  if (!verifier) return std::unexpected(VaultError::crypto(verifier.error()));

  profile.email = normalize_login_email(place.email);
  profile.name = stored ? stored->name : std::nullopt;
  profile.kdf_type = kdf.type();
  profile.kdf_iterations = kdf.iterations();
  // For any other key derivation, memory and parallelism keep the values of a fresh Profile, even
  // if the stored one had them.
  if (const auto* argon = kdf.argon2id()) {
    profile.kdf_memory = argon->memory;
    profile.kdf_parallelism = argon->parallelism;
  }
  profile.encrypted_user_key = *token.key;
  profile.public_key = stored ? stored->public_key : std::nullopt;
  profile.encrypted_private_key = token.private_key;
  profile.local_verifier = *verifier;
  profile.sync_enabled = true;
  profile.server_url = without_trailing_slashes(place.server_url);
  profile.tenant_slug = tenant_slug_of(token, place.tenant_slug);
  // The token's id wins and the stored one fills the gap. The slug above has no such fallback to
  // the stored profile.
  profile.tenant_id = token.tenant_id ? token.tenant_id : (stored ? stored->tenant_id : std::nullopt);
  profile.remote_user_id = stored ? stored->remote_user_id : std::nullopt;
  profile.device_identifier = std::string(place.device_identifier);
  profile.last_sync_at = stored ? stored->last_sync_at : std::nullopt;
  profile.created_at = stored ? stored->created_at : now;
  profile.updated_at = now;
  profile.recovery_key_wrapped = std::nullopt;

  // The session opens on a profile that still lacks its refresh token, because sealing that token
  // needs the session. The finished profile is handed over afterwards with set_profile; without
  // that the session would keep the incomplete one.
  auto session = VaultSession::open(profile, master_key);
  if (!session) return std::unexpected(session.error());
  auto sealed = (*session)->encrypt_text(std::nullopt, token.refresh_token);
  if (!sealed) return std::unexpected(sealed.error());
  profile.encrypted_refresh_token = std::move(*sealed);
  (*session)->set_profile(profile);
  // Cloned because the login is const and keeps its own buffer.
  if (!login.master_password_hash.empty()) (*session)->set_master_password_hash(login.master_password_hash.clone());
  return InstalledLogin{std::move(profile), std::move(*session)};
}

std::expected<crypto::SecureBuffer, VaultError> verify_master_password(const store::Profile& profile,
                                                                       std::string_view password) {
  // A wrong password ends here, before any hash is made. The hash below comes from the same
  // function as at login.
  auto master_key = derive_verified_master_key(profile, password);
  if (!master_key) return std::unexpected(master_key.error());
  auto hash = crypto::hash_master_password(*master_key, password);
  if (!hash) return std::unexpected(VaultError::crypto(hash.error()));
  return std::move(*hash);
}

}  // namespace tessary::vault
