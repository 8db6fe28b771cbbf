/*
 * Decides whether a path may be appended to the server's base address. The character scan covers
 * the whole text, query included, while the encoded-separator and dot-segment scans see only the
 * part before the first '?'. The path is accepted or refused as it stands, never rewritten.
 */
#include "api/path_screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "api/input_checks.h"
#include "crypto/unicode.h"

namespace tessary::api {
namespace {

bool has_forbidden_character(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = next_code_point(text, pos);
    if (!c) return true;  // not UTF-8
    if (crypto::is_white_space(*c) || is_control_character(*c) || *c == U'#' || *c == U'\\') {
      return true;
    }
  }
  return false;
}

bool has_encoded_separator(std::string_view path) {
  // Folding ASCII case first lets one lower-case list catch "%2F" as well as "%2f".
  std::string folded(path);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  constexpr std::array<std::string_view, 4> forbidden{"%2e", "%2f", "%5c", "%00"};
  return std::any_of(forbidden.begin(), forbidden.end(),
                     [&](std::string_view f) { return folded.find(f) != std::string::npos; });
}

bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  // The <= gives the empty piece after a trailing '/' its turn: for "/a/" the pieces are "", "a"
  // and "", then start is 4, past the size of 3.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    if (piece == "." || piece == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_api_path_allowed(std::string_view path) {
  std::string_view path_part = path.substr(0, path.find('?'));
  if (path_part.empty() || path_part.front() != '/' || path_part.starts_with("//")) return false;
  if (has_forbidden_character(path)) return false;
  if (has_encoded_separator(path_part)) return false;
  return !has_dot_segment(path_part);
}

}  // namespace tessary::api
