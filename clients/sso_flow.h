#pragma once
// The single sign-on of a desktop client: the OAuth authorization-code grant
// with PKCE (RFC 7636, S256). The browser is sent to the account server's
// authorize page and comes back to a loopback listener with a one-time code,
// which is exchanged at the token endpoint. The steps are separate so the
// caller can open the browser its own way and check its own state around
// the wait.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/login.h"
#include "api/token.h"
#include "clients/sso_callback_server.h"
#include "crypto/secret_text.h"

namespace tessary::clients {

constexpr std::string_view kSsoClientId = "tessary-desktop";
constexpr std::string_view kSsoScope = "api offline_access";

// Everything one login holds between building the browser address and the
// end of the wait.
struct PendingSso {
  SsoListener listener;
  crypto::SecretText code_verifier;  // 43 characters; leaves only in the token request
  std::string state;                 // 22 characters
  std::string redirect_uri;          // http://127.0.0.1:PORT/sso-callback
  std::string authorize_address;
};

// The workspace trimmed, when it is 1 to 100 ASCII letters, digits and "-".
[[nodiscard]] std::optional<std::string> check_sso_workspace(std::string_view tenant);

// Whether the browser may be sent to `address`: an absolute https URL with a
// host, or plain http whose host is a loopback host (the account server of
// a test or development set-up). No user name or password in it.
[[nodiscard]] bool sso_address_allowed(std::string_view address);

// Binds the listener and makes the verifier, state, redirect address and
// authorize address for `server_url` and the (already checked) workspace.
// BadAddress, with nothing bound, when the authorize address is not one the
// browser may be sent to.
[[nodiscard]] std::expected<PendingSso, SsoError> begin_sso(std::string_view server_url, std::string_view tenant);

// Waits for the callback; the listener is closed when it returns.
[[nodiscard]] SsoOutcome wait_for_sso_code(PendingSso pending, const SsoWaitOptions& options);

// POST "/identity/connect/token" with the authorization-code grant; no
// bearer or tenant header. A refusal is mapped as a password sign-in's is.
[[nodiscard]] std::expected<api::TokenResponse, api::LoginError> exchange_sso_code(
    const api::ApiClient& client, std::string_view code, std::string_view redirect_uri, std::string_view code_verifier,
    std::string_view device_identifier, std::string_view device_name);

// `count` bytes of the system's secure random source, Base64url without
// padding; none when the source fails.
[[nodiscard]] std::optional<std::string> random_urlsafe(std::size_t count);
// Every byte but ASCII letters, digits and "-._~" as %XX (upper-case hex).
[[nodiscard]] std::string percent_encode(std::string_view text);
// Base64url, without padding, of the SHA-256 of the verifier text.
[[nodiscard]] std::string pkce_challenge(std::string_view code_verifier);

}  // namespace tessary::clients
