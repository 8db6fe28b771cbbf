/*
 * Turns a VaultError into text, in one form for the interface and one for the log. The display
 * text is chosen by kind and borrows the wrapped error's own message; the log form starts from the
 * kind's name and adds whatever the payload holds. Both rely on the factories in the header, which
 * pair each kind with its payload type.
 */
#include "vault/vault_error.h"

#include <array>
#include <string>
#include <string_view>

namespace tessary::vault {
namespace {

// Indexed by the enum's value, so the order must match VaultErrorKind: InvalidInput is 2 and finds
// the third name. A new kind needs its name at the same position and a larger array size.
constexpr std::array<std::string_view, 11> kKindNames = {"WrongPassword", "ReadOnly",      "InvalidInput", "NotFound",
                                                         "MissingOrgKey", "OrgKeyChanged", "UntrustedKey", "Crypto",
                                                         "Store",         "Api",           "Login"};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The kind with what it carries; a conflict's server copy stays out of the log.
std::string api_debug(const api::ApiError& error) {
  using Kind = api::ApiError::Kind;
  switch (error.kind()) {
    case Kind::Unauthorized: return "Unauthorized";
    case Kind::Conflict: return "Conflict";
    case Kind::NotFound: return "NotFound";
    case Kind::Status:
      // Gives, for example, Status(500, "code", "detail").
      return "Status(" + std::to_string(error.http_status()) + ", " + quoted(error.code()) + ", " +
             quoted(error.detail()) + ")";
    case Kind::Network: return "Network(" + quoted(error.detail()) + ")";
    case Kind::Decode: return "Decode(" + quoted(error.detail()) + ")";
  }
  // Reached just for a value outside the listed kinds. Leaving out a default case lets compilers
  // warn when a new kind is not handled.
  return "Unknown";
}

std::string login_debug(const api::LoginError& error) {
  // std::visit needs a call operator for every alternative of the reason, so adding one without a
  // matching overload fails to compile.
  struct Visitor {
    std::string operator()(const api::TwoFactorRequired&) const { return "TwoFactorRequired"; }
    std::string operator()(const api::TenantSelectionRequired&) const { return "TenantSelectionRequired"; }
    std::string operator()(const api::EmailNotVerified&) const { return "EmailNotVerified"; }
    std::string operator()(const api::InvalidCredentials& e) const {
      return "InvalidCredentials(" + quoted(e.text) + ")";
    }
    std::string operator()(const api::TenantAccessDenied& e) const {
      return "TenantAccessDenied(" + quoted(e.text) + ")";
    }
    std::string operator()(const api::SsoRequired&) const { return "SsoRequired"; }
    // Nests the API form, so a missing resource during login ends up in the log as
    // Login(Api(NotFound)).
    std::string operator()(const api::ApiError& e) const { return "Api(" + api_debug(e) + ")"; }
  };
  return std::visit(Visitor{}, error.reason);
}

}  // namespace

const std::string& VaultError::detail() const noexcept {
  // The method returns a reference, so the empty result needs a string that outlives the call. The
  // other result lives inside this error and must not be kept longer than it.
  static const std::string kEmpty;
  // get_if yields null for another alternative, where std::get would throw and, under noexcept,
  // end the program.
  const auto* text = std::get_if<std::string>(&payload_);
  return text != nullptr ? *text : kEmpty;
}

std::string VaultError::message() const {
  switch (kind_) {
    case VaultErrorKind::WrongPassword: return "senha mestra incorreta";
    case VaultErrorKind::ReadOnly: return "o cofre está somente leitura: " + detail();
    case VaultErrorKind::InvalidInput:
    case VaultErrorKind::UntrustedKey: return detail();
    case VaultErrorKind::NotFound: return "item não encontrado";
    case VaultErrorKind::MissingOrgKey: return "chave da organização indisponível";
    case VaultErrorKind::OrgKeyChanged:
      return "A chave desta organização mudou no servidor. Confirme com o administrador da organização "
             "antes de aceitar a nova chave; até lá, nada novo é cifrado com ela";
    // Dereferenced without a check, here and in the next three cases: the constructor is private,
    // and each factory stores the error type that its kind promises.
    case VaultErrorKind::Crypto: return "criptografia: " + crypto_error()->message();
    case VaultErrorKind::Store: return store_error()->message();
    case VaultErrorKind::Api: return api_error()->message();
    case VaultErrorKind::Login: return login_error()->message();
  }
  return detail();
}

std::string VaultError::debug() const {
  std::string out(kKindNames[static_cast<std::size_t>(kind_)]);
  // Picks by payload and not by kind, so a kind without one, such as NotFound, matches no branch
  // and stays a bare name.
  if (const auto* text = std::get_if<std::string>(&payload_)) {
    out += "(" + quoted(*text) + ")";
  } else if (const auto* error = crypto_error()) {
    out += "(" + error->debug() + ")";
  } else if (const auto* error = store_error()) {
    // The store's kind and detail nest inside the outer name, as in Store(Kind("detail")).
    out += std::string("(") + error->kind_name() + "(" + quoted(error->detail) + "))";
  } else if (const auto* error = api_error()) {
    out += "(" + api_debug(*error) + ")";
  } else if (const auto* error = login_error()) {
    out += "(" + login_debug(*error) + ")";
  }
  return out;
}

}  // namespace tessary::vault
