#pragma once
// Checks of the paths that the user chooses for files and folders. They look
// at the text only: whether the file exists or can be written is found out by
// the command that uses the path.

#include <span>
#include <string>
#include <string_view>

#include "app/error.h"

namespace tessary::app::commands {

// The path without its surrounding Unicode white space when it is an absolute
// path of this computer (first byte "/", no NUL); otherwise INVALID_INPUT
// "Escolha {noun} deste computador (ou de uma unidade mapeada)". `noun` is
// "um arquivo" or "uma pasta".
[[nodiscard]] AppResult<std::string> check_local_path(std::string_view path, std::string_view noun);

// check_local_path with "um arquivo", then the extension of the last name
// (lower-cased ASCII) must be one of `extensions` (lower case, no full stop;
// an empty list accepts any): otherwise INVALID_INPUT "Salve como arquivo
// .json ou .csv" naming the list.
[[nodiscard]] AppResult<std::string> check_file_path(std::string_view path,
                                                     std::span<const std::string_view> extensions);

}  // namespace tessary::app::commands
