/*
 * Turns an errno value or a std::error_code into one Portuguese sentence through a linear search
 * of a constant table. errno_text wraps its number in the generic category and hands it to
 * system_error_text, which logs the system's own text and then chooses the sentence. Codes of
 * other categories bypass the table, because their numbers are not errno values.
 */
#include "store/system_text.h"

#include <cerrno>
#include <string_view>

#include "store/log.h"

namespace tessary::store {
namespace {

// The text is only a view: the table's entries point at literals and a constant that live as long
// as the program, and sentence_for copies the one it returns.
struct Cause {
  int err;
  std::string_view text;
};

// One sentence per cause; errno values that mean the same to the user share it.
constexpr Cause kCauses[] = {
    {ENOENT, "o arquivo ou a pasta não existe"},
    {ENOTDIR, "uma parte do caminho não é uma pasta"},
    {EACCES, "sem permissão de acesso"},
    {EPERM, "sem permissão de acesso"},
    {EISDIR, "o caminho é uma pasta, não um arquivo"},
    {ENOSPC, "não há espaço livre no disco"},
    {EDQUOT, "não há espaço livre no disco"},
    {EROFS, "o disco só permite leitura"},
    {EEXIST, "o arquivo já existe"},
    {ENOTEMPTY, "a pasta não está vazia"},
    {ENAMETOOLONG, "o nome do arquivo é longo demais"},
    {ELOOP, "o caminho tem atalhos (links) demais"},
    {EFBIG, "o arquivo é grande demais"},
    {EBUSY, "o arquivo está em uso"},
    {ETXTBSY, "o arquivo está em uso"},
    {EMFILE, "há arquivos abertos demais"},
    {ENFILE, "há arquivos abertos demais"},
    {ENOMEM, "memória insuficiente"},
    {EIO, "erro de leitura ou gravação no disco"},
    {EXDEV, "o destino está em outro disco"},
    {ENXIO, kNotRegularFileText},
    {ENODEV, kNotRegularFileText},
    {ESPIPE, kNotRegularFileText},
    {ENOTSUP, "a operação não é possível com este arquivo"},
    {EILSEQ, "o conteúdo não é um texto UTF-8 válido"},
    {EINVAL, "caminho ou operação inválida"},
    {EAGAIN, "o recurso está ocupado; tente de novo"},
    {EINTR, "a operação foi interrompida"},
    {ETIMEDOUT, "o tempo de espera se esgotou"},
    {ECONNREFUSED, "a conexão foi recusada"},
    {ECONNRESET, "a conexão foi interrompida"},
    {EPIPE, "a conexão foi interrompida"},
    {ENETUNREACH, "a rede não está acessível"},
    {EHOSTUNREACH, "a rede não está acessível"},
    {EADDRINUSE, "o endereço já está em uso"},
};

// The first match wins, so a second entry for the same number would have no effect.
std::string sentence_for(int err) {
  for (const auto& cause : kCauses) {
    if (cause.err == err) return std::string(cause.text);
  }
  // An unlisted value keeps its number: 0 gives "falha do sistema (erro 0)".
  return "falha do sistema (erro " + std::to_string(err) + ")";
}

}  // namespace

std::string system_error_text(const std::error_code& error) {
  store_log()->debug("erro do sistema {}: {}", error.value(), error.message());
  const bool errno_value = error.category() == std::generic_category() || error.category() == std::system_category();
  // Another category's number could equal an unrelated errno, so it is shown with its category's
  // name: value 1 of "iostream" reads "falha do sistema (iostream 1)".
  if (!errno_value)
    return "falha do sistema (" + std::string(error.category().name()) + " " + std::to_string(error.value()) + ")";
  return sentence_for(error.value());
}

std::string errno_text(int err) { return system_error_text(std::error_code(err, std::generic_category())); }

}  // namespace tessary::store
