#pragma once
// Reading a file the user chose, whole, for a command that hands it on
// (an attachment to seal, a Send file to upload), and writing one the user
// saves (an export, an attachment, the recovery kit).

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "app/error.h"
#include "store/temporary_record.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// The record of the state's named temporaries; none without a state (tests
// that call a command bare).
[[nodiscard]] store::TemporaryRecord* temporaries_of(AppState* state);

// The last component of the path, or "arquivo" when there is none usable
// (the path ends in "/", or the name is not UTF-8).
[[nodiscard]] std::string file_name_of(std::string_view path);

// Writes `bytes` to `path` in a folder that must exist, mode 0600: the
// target is the whole new file or is left as it was, and a crash leaves no
// other file holding the bytes once the next start or save has swept
// `record` (where any hidden name the write uses is recorded; none only
// outside the program's state). "IO" with the cause in Portuguese.
[[nodiscard]] AppResult<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                                   store::TemporaryRecord* record);

// A folder that exists but cannot take a new file (/proc, a special file system).
inline constexpr const char* kPlaceTakesNoFileText = "este local não aceita arquivos";

// The cause of a failed save in the user's words, lower case (the page puts
// it after "Não foi possível exportar: " and the like), for the errno of the
// failed step in a folder that exists; `special_place` when the folder is on
// one of the kernel's own file systems.
[[nodiscard]] std::string save_failure_text(int err, bool special_place);

// The size of the file at `path`, which must be a regular file: a folder, a
// FIFO or a device is answered with `not_regular` before anything opens it
// (reading a FIFO would wait for a writer). Metadata failures are "IO".
[[nodiscard]] AppResult<std::uint64_t> regular_file_size(const std::filesystem::path& path, AppError not_regular);
// "IO", "o caminho não é um arquivo comum".
[[nodiscard]] AppError not_a_regular_file();

// The whole file in `Buffer` (anything with reserve, resize and data).
// Reading stops one byte past `limit`: a file that grew since it was
// measured is then refused by the caller's size check. Failures are "IO".
template <class Buffer>
[[nodiscard]] AppResult<Buffer> read_whole_file(const std::string& path, std::uint64_t expected_size,
                                                std::size_t limit) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::unexpected(AppError::from_io_error(std::error_code(errno, std::generic_category())));
  constexpr std::size_t kChunk = 1 << 20;
  const std::size_t cap = limit + 1;
  Buffer bytes;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_size, limit)) + 1);
  std::size_t held = 0;
  while (held < cap) {
    const std::size_t want = std::min(kChunk, cap - held);
    bytes.resize(held + want);
    const std::size_t got = std::fread(reinterpret_cast<std::uint8_t*>(bytes.data()) + held, 1, want, file.get());
    held += got;
    if (got < want) break;
  }
  bytes.resize(held);
  if (std::ferror(file.get()) != 0)
    return std::unexpected(AppError::from_io_error(std::make_error_code(std::errc::io_error)));
  return bytes;
}

}  // namespace tessary::app::commands
