/*
 * Accepts or refuses a chosen path by its text. check_file_path relies on check_local_path for the
 * trimmed absolute path, then judges the extension of its last name. An accepted path is only
 * trimmed: "." components and trailing slashes stay in it.
 */
#include "app/commands/files/path_checks.h"

#include <algorithm>

#include "crypto/unicode.h"

namespace tessary::app::commands {
namespace {

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return out;
}

// The last name of the path: trailing separators and "." components are
// skipped; a path ending in ".." or the root itself has none.
std::string_view last_name(std::string_view path) {
  // Each pass cuts at the last slash, so the loop ends. "/a/b.csv/./" gives an empty name, then
  // ".", then "b.csv".
  while (!path.empty()) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    if (name.empty() || name == ".") {
      path = rest;
      continue;
    }
    if (name == "..") return {};
    return name;
  }
  return {};
}

// Text after the last full stop, unless that full stop starts the name.
std::string_view extension_of(std::string_view name) {
  // "a.tar.gz" gives "gz"; ".json" and "a." give nothing.
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string extension_refusal(std::span<const std::string_view> extensions) {
  std::string joined;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    // The separator brings the next extension's full stop; the first one's is in the sentence
    // below.
    if (i > 0) joined += " ou .";
    joined += extensions[i];
  }
  return "Salve como arquivo ." + joined;
}

}  // namespace

AppResult<std::string> check_local_path(std::string_view path, std::string_view noun) {
  const std::string_view trimmed = crypto::trim_white_space(path);
  // The empty check must come first, since front() needs a character. A NUL would end the path
  // early in system calls.
  if (trimmed.empty() || trimmed.front() != '/' || trimmed.find('\0') != std::string_view::npos) {
    return std::unexpected(AppError::make(
        "INVALID_INPUT", "Escolha " + std::string(noun) + " deste computador (ou de uma unidade mapeada)"));
  }
  return std::string(trimmed);
}

AppResult<std::string> check_file_path(std::string_view path, std::span<const std::string_view> extensions) {
  auto accepted = check_local_path(path, "um arquivo");
  if (!accepted || extensions.empty()) return accepted;
  const std::string extension = ascii_lower(extension_of(last_name(*accepted)));
  // A name without an extension is refused whenever a list is given.
  if (!extension.empty() && std::ranges::find(extensions, extension) != extensions.end()) return accepted;
  return std::unexpected(AppError::make("INVALID_INPUT", extension_refusal(extensions)));
}

}  // namespace tessary::app::commands
