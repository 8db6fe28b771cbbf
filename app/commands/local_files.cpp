/*
 * Takes the text after the last '/' of a path, so "a/b.txt" gives "b.txt"; an empty or invalid
 * UTF-8 result becomes "arquivo".
 */
#include "app/commands/local_files.h"

#include <string>
#include <string_view>

#include "crypto/unicode.h"

namespace tessary::app::commands {

std::string file_name_of(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || !crypto::is_valid_utf8(name)) return "arquivo";
  return std::string(name);
}

}  // namespace tessary::app::commands
