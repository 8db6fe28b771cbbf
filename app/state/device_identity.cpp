// The installation's device identifier, kept beside the configuration.
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "crypto/random.h"
#include "store/atomic_file.h"

namespace tessary::app {
namespace {

constexpr std::string_view kDeviceIdFile = "device-id";

// Accepts the 8-4-4-4-12 form: 36 characters, hyphens at indexes 8, 13, 18 and 23, lower-case hex
// elsewhere. The version digit is not checked.
bool is_lower_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

AppResult<std::string> AppState::device_identifier() const {
  // Held through the read and the write, so two first callers cannot each make an identifier; the
  // second gets the one the first cached.
  std::scoped_lock lock(device_identifier_mutex_);
  if (device_identifier_) return *device_identifier_;
  const auto path = data_dir() / kDeviceIdFile;
  {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty text, which fails the check below and is handled
    // like a damaged one.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    if (is_lower_uuid(kept)) return *(device_identifier_ = std::move(kept));
  }
  // Missing or damaged: a new identifier. Kept in memory even when it cannot
  // be written, so this run still names one device.
  auto made = crypto::random_uuid_v4();
  if (!made) return std::unexpected(AppError::from_crypto_error(made.error()));
  // The newline is stripped again on reading, before the length check: 37 bytes in the file, 36
  // characters compared.
  const std::string line = *made + "\n";
  // A view into `line`, which must outlive the write.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  (void)store::replace_file_atomically(
      path, bytes, {.temporary = data_dir() / "device-id.tmp", .new_folder_mode = std::filesystem::perms::owner_all});
  return *(device_identifier_ = std::move(*made));
}

}  // namespace tessary::app
