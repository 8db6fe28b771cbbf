#include "app/state/data_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "api/input_checks.h"
#include "crypto/random.h"
#include "store/atomic_file.h"

namespace tessary::app {
namespace {

constexpr std::string_view kDeviceIdFile = "device-id";
constexpr std::string_view kTemporaryRecordFile = "pending-temporaries";

// The form this program writes: a canonical UUID in lower case.
bool is_lower_uuid(std::string_view text) {
  return api::is_canonical_uuid(text) && std::ranges::none_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

DataFolder::DataFolder(std::filesystem::path dir) : dir_(std::move(dir)), temporaries_(dir_ / kTemporaryRecordFile) {
  // A run killed during a save may have left plaintext under a hidden name.
  temporaries_.sweep();
}

AppResult<std::string> DataFolder::device_identifier() const {
  std::scoped_lock lock(device_identifier_mutex_);
  if (device_identifier_) return *device_identifier_;
  const auto path = dir_ / kDeviceIdFile;
  {
    std::ifstream in(path, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    if (is_lower_uuid(kept)) return *(device_identifier_ = std::move(kept));
  }
  // Missing or damaged: a new identifier. Kept in memory even when it cannot
  // be written, so this run still names one device.
  auto made = crypto::random_uuid_v4();
  if (!made) return std::unexpected(AppError::from_crypto_error(made.error()));
  const std::string line = *made + "\n";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  (void)store::replace_file_atomically(
      path, bytes, {.temporary = dir_ / "device-id.tmp", .new_folder_mode = std::filesystem::perms::owner_all});
  return *(device_identifier_ = std::move(*made));
}

}  // namespace tessary::app
