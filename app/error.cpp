/*
 * Turns failures of the vault, store, API, crypto and file layers into one AppError, whose code
 * the interface can branch on and whose message it can show. from_vault_error unwraps the
 * underlying cause first and uses the vault's own kind only when there is none. Sign-in failures
 * take their own path, because some carry details for the next step and an unauthorized reply
 * means something else there. serialize produces the JSON form, and replace_message can swap the
 * text beforehand.
 */
#include "app/error.h"

#include <array>
#include <string_view>
#include <utility>

#include "store/system_text.h"

namespace tessary::app {
namespace {

using nlohmann::json;

// Server codes that reach the interface as themselves, compared byte for byte.
constexpr std::array<std::string_view, 9> kPassThroughCodes = {
    "TENANT_MISMATCH",       "POLICY_OWNER_ONLY",         "ADMIN_RESET_NOT_ALLOWED",
    "ORG_USER_NOT_ACCEPTED", "CIPHER_READ_ONLY",          "ORG_ROLE_NOT_ASSIGNABLE",
    "ORG_SELF_ELEVATION",    "ORG_MEMBER_NOT_MANAGEABLE", "LAST_ORG_OWNER"};

// Only a Status error is compared with the list; the other kinds get their code from api_code's
// switch.
bool passes_through(const api::ApiError& error) {
  if (!error.is(api::ApiError::Kind::Status)) return false;
  for (const auto code : kPassThroughCodes) {
    if (error.code() == code) return true;
  }
  return false;
}

// An expired session only means "sign in again" when it comes straight from a
// request; inside a sign-in it is just a failed call.
enum class ApiRoad { direct, inside_login };

std::string api_code(const api::ApiError& error, ApiRoad road) {
  // Tested before the switch, which would reduce a Status error to "API": "LAST_ORG_OWNER"
  // survives as itself, while an unlisted code becomes "API".
  if (passes_through(error)) return error.code();
  switch (error.kind()) {
    // The same Unauthorized error gives "SESSION_EXPIRED" through from_api_error and "API" through
    // from_login_error.
    case api::ApiError::Kind::Unauthorized: return road == ApiRoad::direct ? "SESSION_EXPIRED" : "API";
    case api::ApiError::Kind::Network: return "NETWORK";
    case api::ApiError::Kind::Conflict:
    case api::ApiError::Kind::NotFound:
    case api::ApiError::Kind::Status:
    case api::ApiError::Kind::Decode: break;
  }
  return "API";
}

// A missing text becomes an explicit null, so the key is still present in the details.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json two_factor_details(const api::TwoFactorRequired& e) {
  // Starting from array() keeps an empty list as [], where a default json value would be null.
  json providers = json::array();
  for (const auto provider : e.providers) providers.push_back(provider);
  return json{{"emailHint", optional_text(e.email_hint)}, {"providers", std::move(providers)}};
}

json memberships_details(const api::TenantSelectionRequired& e) {
  json memberships = json::array();
  for (const auto& m : e.memberships) {
    memberships.push_back(json{{"id", optional_text(m.id)}, {"name", optional_text(m.name)}, {"slug", m.slug}});
  }
  return json{{"memberships", std::move(memberships)}};
}

// The visitor has one overload for each reason, and a new reason that none of them accepts stops
// the build. Only the two-factor and workspace-choice cases fill `details`, since the interface
// needs those values to continue the sign-in.
AppError from_login_error(const api::LoginError& error) {
  struct Visitor {
    AppError operator()(const api::TwoFactorRequired& e) const {
      AppError out = AppError::make("TWO_FACTOR_REQUIRED", "verificação em duas etapas necessária");
      out.details = two_factor_details(e);
      return out;
    }
    AppError operator()(const api::TenantSelectionRequired& e) const {
      AppError out = AppError::make("TENANT_SELECTION_REQUIRED", "escolha o workspace");
      out.details = memberships_details(e);
      return out;
    }
    AppError operator()(const api::EmailNotVerified&) const {
      return AppError::make("EMAIL_NOT_VERIFIED", "confirme seu e-mail antes de entrar");
    }
    AppError operator()(const api::InvalidCredentials& e) const {
      return AppError::make("INVALID_CREDENTIALS", e.text);
    }
    AppError operator()(const api::TenantAccessDenied& e) const {
      return AppError::make("TENANT_ACCESS_DENIED", e.text);
    }
    AppError operator()(const api::SsoRequired&) const {
      return AppError::make("SSO_REQUIRED", "este workspace exige login por SSO");
    }
    // A plain API failure during sign-in keeps its message, but its code is chosen as
    // inside_login.
    AppError operator()(const api::ApiError& e) const {
      return AppError::make(api_code(e, ApiRoad::inside_login), e.message());
    }
  };
  return std::visit(Visitor{}, error.reason);
}

// Reached only when from_vault_error found no wrapped cause, so Api and Login land on the general
// "API" code here just as a fallback.
std::string_view vault_code(vault::VaultErrorKind kind) {
  switch (kind) {
    case vault::VaultErrorKind::WrongPassword: return "WRONG_PASSWORD";
    case vault::VaultErrorKind::ReadOnly: return "READ_ONLY";
    case vault::VaultErrorKind::InvalidInput: return "INVALID_INPUT";
    case vault::VaultErrorKind::NotFound: return "NOT_FOUND";
    case vault::VaultErrorKind::MissingOrgKey: return "MISSING_ORG_KEY";
    case vault::VaultErrorKind::OrgKeyChanged: return "ORG_KEY_CHANGED";
    case vault::VaultErrorKind::UntrustedKey: return "UNTRUSTED_KEY";
    case vault::VaultErrorKind::Crypto: return "CRYPTO";
    case vault::VaultErrorKind::Store: return "STORE";
    case vault::VaultErrorKind::Api:
    case vault::VaultErrorKind::Login: break;
  }
  return "API";
}

}  // namespace

// Starts without details; the sign-in cases that have some add them afterwards.
AppError AppError::make(std::string code, std::string message) {
  return AppError{std::move(code), std::move(message), std::nullopt};
}

AppError AppError::locked() { return make("LOCKED", "O cofre está bloqueado"); }

AppError AppError::from_vault_error(const vault::VaultError& error) {
  // The first cause found wins. Login comes first so that an API error held inside it is coded by
  // the sign-in rules, not as a direct request.
  if (const auto* login = error.login_error()) return from_login_error(*login);
  if (const auto* api = error.api_error()) return from_api_error(*api);
  if (const auto* store = error.store_error()) return from_store_error(*store);
  // The vault core's own texts, "criptografia: {}" for a crypto error included.
  return make(std::string(vault_code(error.kind())), error.message());
}

AppError AppError::from_store_error(const store::StoreError& error) { return make("STORE", error.message()); }

AppError AppError::from_io_error(const std::error_code& error) { return make("IO", store::system_error_text(error)); }

AppError AppError::from_crypto_error(const crypto::CryptoError& error) { return make("CRYPTO", error.message()); }

AppError AppError::from_api_error(const api::ApiError& error) {
  return make(api_code(error, ApiRoad::direct), error.message());
}

nlohmann::json AppError::serialize() const {
  // nlohmann's objects keep their keys in ascending order.
  json out{{"code", code}, {"message", message}};
  // Without details the key is left out entirely rather than written as null.
  if (details) out["details"] = *details;
  return out;
}

// Matches the whole message exactly and leaves code and details alone. The error is taken by
// value, so a caller's own copy keeps its text unless it is moved in.
AppError replace_message(AppError error, std::span<const MessageReplacement> texts) {
  for (const auto& text : texts) {
    if (error.message == text.server) {
      error.message = std::string(text.shown);
      // Stopping here keeps a replacement from being replaced in turn: with A to B and B to C
      // listed, A ends as B.
      break;
    }
  }
  return error;
}

}  // namespace tessary::app
