/*
 * Turns the root helper's exit status into a Portuguese reason, and packs an offered package into
 * the helper's three arguments and back. The writer and the reader must agree on order and
 * encoding: file, signature in base64, version.
 */
#include "app/platform/update_helper.h"

#include <cstdint>

#include "crypto/base64.h"

namespace tessary::app::platform {

std::string update_helper_failure_text(int exit_code) {
  // These two statuses come from pkexec and have no enumerator, so they are handled before the
  // cast.
  switch (exit_code) {
    case 126: return "a autorização do administrador foi recusada";
    case 127: return "não foi possível pedir a autorização do administrador";
  }
  // The enum has int as its fixed underlying type, so casting an unlisted status is well defined;
  // it matches no case and reaches the generic text. Without a default, a compiler can warn about
  // an enumerator left out.
  switch (static_cast<RootInstallOutcome>(exit_code)) {
    case RootInstallOutcome::bad_request: return "o instalador recebeu um pedido inválido";
    case RootInstallOutcome::unsafe_store: return "a pasta do instalador não é só do administrador";
    case RootInstallOutcome::unreadable_package: return "o instalador não conseguiu ler o pacote baixado";
    case RootInstallOutcome::bad_signature: return "a assinatura do pacote não confere na cópia do instalador";
    case RootInstallOutcome::unreadable_control: return "o pacote não é um pacote Debian legível";
    case RootInstallOutcome::other_package: return "o pacote não é o do Tessary";
    case RootInstallOutcome::other_architecture: return "o pacote é de outra arquitetura";
    case RootInstallOutcome::other_version: return "a versão do pacote não é a oferecida";
    case RootInstallOutcome::not_newer: return "o pacote não é mais novo que a versão instalada";
    case RootInstallOutcome::unknown_installed: return "a versão instalada do Tessary não foi encontrada";
    case RootInstallOutcome::apt_failed: return "o apt-get não conseguiu instalar o pacote";
    case RootInstallOutcome::not_installed: return "o pacote não ficou instalado";
    case RootInstallOutcome::installed: break;
  }
  return "o instalador terminou com o código " + std::to_string(exit_code);
}

std::vector<std::string> update_helper_arguments(const OfferedPackage& offered) {
  const std::span signature(reinterpret_cast<const std::uint8_t*>(offered.signature.data()), offered.signature.size());
  // Base64 keeps a signature text with line breaks in one plain argument.
  return {offered.file.string(), crypto::base64_encode(signature), offered.version};
}

std::optional<OfferedPackage> read_update_helper_arguments(std::span<char* const> args) {
  // The span must leave out the program's own name: exactly three arguments are accepted.
  if (args.size() != 3) return std::nullopt;
  // Only the encoding is checked here; whether the signature matches the package is not decided by
  // this function.
  auto signature = crypto::base64_decode(args[1]);
  if (!signature) return std::nullopt;
  return OfferedPackage{
      .file = args[0], .signature = std::string(signature->begin(), signature->end()), .version = args[2]};
}

}  // namespace tessary::app::platform
