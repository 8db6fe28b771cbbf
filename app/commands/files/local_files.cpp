#include "app/commands/files/local_files.h"

#include <string>
#include <string_view>
#include <utility>

#include "crypto/unicode.h"
#include "store/atomic_file.h"
#include "store/system_text.h"

namespace tessary::app::commands {

std::string file_name_of(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || !crypto::is_valid_utf8(name)) return "arquivo";
  return std::string(name);
}

AppResult<std::uint64_t> regular_file_size(const std::filesystem::path& path, AppError not_regular) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return std::unexpected(AppError::from_io_error(ec));
  if (!std::filesystem::is_regular_file(status)) return std::unexpected(std::move(not_regular));
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(AppError::from_io_error(ec));
  return size;
}

AppError not_a_regular_file() { return AppError::make("IO", store::kNotRegularFileText); }

AppResult<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // The user chose an existing folder: none is made for the file.
  if (!std::filesystem::is_directory(path.parent_path(), ec)) {
    return std::unexpected(
        AppError::from_io_error(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (auto failed = store::replace_file_unseen(path, std::span(data, bytes.size()))) {
    return std::unexpected(AppError::from_io_error(*failed));
  }
  return {};
}

}  // namespace tessary::app::commands
