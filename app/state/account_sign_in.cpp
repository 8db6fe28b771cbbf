/*
 * Signs a stored profile in again with its password and prepares what a session needs afterwards.
 * sign_in_profile settles the server address and device identifier, asks the server for a login,
 * builds the updated profile from it and saves that before handing the login and its token back.
 * It touches no session itself. load_org_keys is a separate step for a caller that already has
 * one. Both need the store open and turn lower-level errors into AppError.
 */
#include "app/state/account_sign_in.h"

#include <string>
#include <utility>

#include "api/login.h"
#include "app/state/app_state.h"
#include "vault/org_keys.h"

namespace tessary::app {
namespace {

// The password grant; one retry without a tenant when the server refuses
// the stored tenant slug of a profile that never learnt its tenant id.
AppResult<vault::AccountLogin> sign_in(const api::ApiClient& client, const store::Profile& profile,
                                       const crypto::SecureBuffer& password,
                                       const std::optional<vault::TwoFactor>& two_factor,
                                       const std::string& device_identifier) {
  // The login owns its copy of the password, which leaves the caller's buffer intact and lets the
  // retry reuse the same struct.
  vault::PasswordLogin login{profile.email,     password.clone(),   store::profile_tenant(profile),
                             device_identifier, api::device_name(), two_factor};
  auto signed_in = vault::login_with_password(client, login);
  // All three conditions must hold: a profile with a tenant id, or any other refusal such as a
  // wrong password, gets no second request. If the retry fails too, its error is the one reported.
  if (!signed_in && !profile.tenant_id && signed_in.error().login_error() &&
      signed_in.error().login_error()->is<api::TenantAccessDenied>()) {
    login.tenant.reset();
    signed_in = vault::login_with_password(client, login);
  }
  if (!signed_in) return std::unexpected(AppError::from_vault_error(signed_in.error()));
  return std::move(*signed_in);
}

}  // namespace

// An absent and an empty identifier are treated alike: both fall back to the data folder's, and
// that lookup can fail.
AppResult<std::string> profile_device_identifier(AppState& state, const store::Profile& profile) {
  if (profile.device_identifier && !profile.device_identifier->empty()) return *profile.device_identifier;
  return state.data_folder().device_identifier();
}

AppResult<RenewedLogin> sign_in_profile(AppState& state, const store::Profile& profile,
                                        const crypto::SecureBuffer& password,
                                        const std::optional<vault::TwoFactor>& two_factor) {
  // An empty server address is the profile's own choice; only an absent one falls back.
  const std::string server = state.config().server_url_or_default(profile.server_url);
  auto client = state.api_client(server);
  if (!client) return std::unexpected(client.error());
  auto device = profile_device_identifier(state, profile);
  if (!device) return std::unexpected(device.error());
  auto login = sign_in(*client, profile, password, two_factor, *device);
  if (!login) return std::unexpected(login.error());

  // Receives the same resolved address and device identifier that the sign-in used, so the profile
  // is built with the values the server saw.
  auto installed = vault::install_account_login(profile, *login,
                                                {.email = profile.email,
                                                 .server_url = server,
                                                 .tenant_slug = profile.tenant_slug.value_or(""),
                                                 .device_identifier = *device},
                                                *state.wall_clock());
  if (!installed) return std::unexpected(AppError::from_vault_error(installed.error()));

  auto open = state.store_slot().require();
  if (!open) return std::unexpected(open.error());
  // A failed save returns the error and drops the new login, so a caller that gets a RenewedLogin
  // can rely on its profile being stored.
  if (auto saved = open->save_profile(installed->profile); !saved) {
    return std::unexpected(AppError::from_store_error(saved.error()));
  }
  // The token is moved out last, because install_account_login above still needed the whole login.
  return RenewedLogin{std::move(*installed), std::move(login->token)};
}

AppResult<void> load_org_keys(const AppState& state, vault::VaultSession& session) {
  auto open = state.store_slot().require();
  if (!open) return std::unexpected(open.error());
  // Works from the open store and the session, with no API client passed in.
  if (auto keys = vault::refresh_org_keys(*open, session); !keys) {
    return std::unexpected(AppError::from_vault_error(keys.error()));
  }
  return {};
}

}  // namespace tessary::app
