#include "vault/vault_error.h"

#include <array>
#include <string_view>

namespace tessary::vault {
namespace {

constexpr std::array<std::string_view, 11> kKindNames = {"WrongPassword", "ReadOnly",      "InvalidInput", "NotFound",
                                                         "MissingOrgKey", "OrgKeyChanged", "UntrustedKey", "Crypto",
                                                         "Store",         "Api",           "Login"};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

const std::string& VaultError::detail() const noexcept {
  static const std::string kEmpty;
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
    case VaultErrorKind::Crypto: return "criptografia: " + crypto_error()->message();
    case VaultErrorKind::Store: return store_error()->message();
    case VaultErrorKind::Api: return api_error()->message();
    case VaultErrorKind::Login: return login_error()->message();
  }
  return detail();
}

std::string VaultError::debug() const {
  std::string out(kKindNames[static_cast<std::size_t>(kind_)]);
  if (const auto* text = std::get_if<std::string>(&payload_)) {
    out += "(" + quoted(*text) + ")";
  } else if (const auto* error = crypto_error()) {
    out += "(" + error->debug() + ")";
  } else if (const auto* error = store_error()) {
    out += std::string("(") + error->kind_name() + "(" + quoted(error->detail) + "))";
  }
  return out;
}

}  // namespace tessary::vault
