/*
 * Prepares a browser sign-on and finishes it: begin_sso makes the one-time values, the loopback
 * listener and the address to open, and exchange_sso_code trades the returned code for tokens. The
 * random verifier stays in PendingSso while only its SHA-256 challenge goes into the address, so
 * the token request can prove it belongs to the same login. The state travels out in the address
 * and is handed to the listener by wait_for_sso_code, which ends only on a callback carrying it.
 * The caller opens the browser between begin_sso and the exchange.
 */
#include "clients/sso_flow.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

#include "api/http_client.h"
#include "api/request.h"
#include "api/url_rules.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "crypto/secure_buffer.h"
#include "crypto/unicode.h"

namespace tessary::clients {
namespace {

constexpr std::size_t kWorkspaceLimit = 100;
// 32 bytes are 256 bits, which at 6 bits a character make 43 Base64url characters, the shortest
// verifier PKCE allows; do not lower this. The 16 state bytes make 22 characters.
constexpr std::size_t kVerifierBytes = 32;
constexpr std::size_t kStateBytes = 16;

bool workspace_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> check_sso_workspace(std::string_view tenant) {
  const std::string_view trimmed = crypto::trim_white_space(tenant);
  // The limit counts what is left after trimming. One byte outside the set refuses the whole text
  // instead of being dropped, so "acme-1" passes and "ação" gives none.
  if (trimmed.empty() || trimmed.size() > kWorkspaceLimit) return std::nullopt;
  for (const char c : trimmed) {
    if (!workspace_char(c)) return std::nullopt;
  }
  return std::string(trimmed);
}

bool sso_address_allowed(std::string_view address) {
  // White space around the text is not trimmed: a browser handed such a text
  // would guess at it, and the guess is not ours to make.
  if (trim_ascii(address).size() != address.size()) return false;
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return false;
  if (parsed->has_userinfo()) return false;
  // See the loopback rule: text glued to the host is not a path.
  if (!parsed->encoded_path().empty() && !parsed->encoded_path().starts_with('/')) return false;
  // By here the address has a host, no user information and a path that is empty or starts with
  // "/", so only the scheme is left to decide. Anything but https must pass the loopback rule.
  if (parsed->scheme_id() == boost::urls::scheme::https) return true;
  return api::is_loopback_http(address);
}

std::optional<crypto::SecureBuffer> random_bytes(std::size_t count) {
  crypto::SecureBuffer bytes(count);
  // A failed fill gives none, so a buffer without random content never reaches a verifier or a
  // state.
  if (!crypto::system_random().fill(std::span<std::uint8_t>(bytes.data(), bytes.size()))) return std::nullopt;
  return bytes;
}

std::optional<std::string> random_urlsafe(std::size_t count) {
  auto bytes = random_bytes(count);
  if (!bytes) return std::nullopt;
  return crypto::base64url_encode(bytes->span());
}

// As random_urlsafe, for the code verifier: its text is the exchange's proof.
std::optional<crypto::SecureBuffer> random_verifier(std::size_t count) {
  auto bytes = random_bytes(count);
  if (!bytes) return std::nullopt;
  return crypto::base64url_encode_secret(bytes->span());
}

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that b >> 4 stays within 0 to 15 as an index into hex; a negative char would
    // index before the table. The UTF-8 bytes C3 and A7 of "ç" come out as "%C3%A7".
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out;
}

std::string pkce_challenge(std::string_view code_verifier) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(code_verifier.data(), code_verifier.size(), digest.data(), &length, EVP_sha256(), nullptr);
  // The raw digest bytes are encoded, not their hex text, because S256 compares exactly this form.
  return crypto::base64url_encode(std::span<const std::uint8_t>(digest.data(), length));
}

std::expected<PendingSso, SsoError> begin_sso(std::string_view server_url, std::string_view tenant) {
  std::string_view base = server_url;
  while (base.ends_with('/')) base.remove_suffix(1);

  auto verifier = random_verifier(kVerifierBytes);
  auto state = random_urlsafe(kStateBytes);
  // A failed random source is reported under the Listener kind too, with its own text.
  if (!verifier || !state) return std::unexpected(SsoError{SsoError::Kind::Listener, "fonte aleatória indisponível"});
  crypto::SecretText code_verifier(verifier->view());

  // The address is checked with a stand-in port before anything is bound,
  // so a refused server address opens no listener.
  const auto address_for = [&](std::string_view redirect) {
    std::string address(base);
    address += "/sso/authorize?response_type=code&client_id=";
    address += kSsoClientId;
    address += "&redirect_uri=" + percent_encode(redirect);
    address += "&scope=" + percent_encode(kSsoScope);
    // The state and the challenge go in unescaped: Base64url uses only letters, digits, "-" and
    // "_", none of which needs escaping in a query.
    address += "&state=" + *state;
    address += "&code_challenge=" + pkce_challenge(code_verifier.view());
    address += "&code_challenge_method=S256&domainHint=" + percent_encode(tenant);
    return address;
  };
  if (!sso_address_allowed(address_for("http://127.0.0.1:1/sso-callback"))) {
    return std::unexpected(SsoError{SsoError::Kind::BadAddress, {}});
  }

  auto listener = SsoListener::bind();
  if (!listener) return std::unexpected(listener.error());
  std::string redirect = "http://127.0.0.1:" + std::to_string(listener->port()) + std::string(kSsoCallbackPath);
  // Same state and verifier as in the checked address; only the port inside the encoded
  // redirect_uri differs, so the earlier check still holds.
  std::string authorize = address_for(redirect);
  return PendingSso{std::move(*listener), std::move(code_verifier), std::move(*state), std::move(redirect),
                    std::move(authorize)};
}

// The pending login is moved in and destroyed on return. A caller must take out code_verifier and
// redirect_uri first, as exchange_sso_code needs both.
SsoOutcome wait_for_sso_code(PendingSso pending, const SsoWaitOptions& options) {
  return pending.listener.wait(pending.state, options);
}

// The redirect address must be the very text sent in the authorize address, port included, and the
// verifier the one its challenge was made from; otherwise the server refuses the code.
std::expected<api::TokenResponse, api::LoginError> exchange_sso_code(
    const api::ApiClient& client, std::string_view code, std::string_view redirect_uri, std::string_view code_verifier,
    std::string_view device_identifier, std::string_view device_name) {
  api::HttpRequest request = api::new_api_request(client, api::Method::Post, "/identity/connect/token");
  const api::FormField fields[] = {
      {"grant_type", "authorization_code"},
      {"code", code},
      {"redirect_uri", redirect_uri},
      {"code_verifier", code_verifier},
      {"client_id", kSsoClientId},
      {"scope", kSsoScope},
      {"deviceType", "6"},
      {"deviceIdentifier", device_identifier},
      {"deviceName", device_name},
  };
  api::set_form_body(request, fields);
  auto response = api::send_request(request);
  // Three failures stay apart: no response at all, a response with a refusing status, and a
  // successful one whose body does not read as a token.
  if (!response) return std::unexpected(api::LoginError{response.error()});
  if (!response->success()) return std::unexpected(api::map_login_error(*response));
  auto token = api::read_token_response(*response);
  if (!token) return std::unexpected(api::LoginError{token.error()});
  return std::move(*token);
}

}  // namespace tessary::clients
