#pragma once
// The operating system's errors in the user's words. A file or socket
// failure is shown by its cause ("sem permissão de acesso"), never by the
// system's English text; that text goes to the log.

#include <string>
#include <system_error>

namespace tessary::store {

// The Portuguese sentence for `error`'s cause (generic or system category,
// an errno value); an unknown cause reads "falha do sistema (erro N)". Logs
// the system's own text at debug level.
[[nodiscard]] std::string system_error_text(const std::error_code& error);
// Same, for a raw errno value.
[[nodiscard]] std::string errno_text(int err);

// A path that exists but is not a plain file (a folder, a FIFO, a device).
inline constexpr const char* kNotRegularFileText = "o caminho não é um arquivo comum";

}  // namespace tessary::store
