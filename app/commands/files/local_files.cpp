#include "app/commands/files/local_files.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "app/state/app_state.h"
#include "crypto/unicode.h"
#include "store/atomic_file.h"
#include "store/system_text.h"

namespace tessary::app::commands {
namespace {

// The kernel's own file systems (/proc, /sys and the like): their folders
// exist but take no file a user saves.
bool is_special_place(const std::filesystem::path& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  constexpr std::array<long, 13> kSpecial = {
      PROC_SUPER_MAGIC, SYSFS_MAGIC,   CGROUP_SUPER_MAGIC,           CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,
      SECURITYFS_MAGIC, TRACEFS_MAGIC, DEVPTS_SUPER_MAGIC,           BPF_FS_MAGIC,        PSTOREFS_MAGIC,
      EFIVARFS_MAGIC,   SELINUX_MAGIC, static_cast<long>(0x62656570) /* configfs */};
  return std::ranges::find(kSpecial, static_cast<long>(fs.f_type)) != kSpecial.end();
}

}  // namespace

std::string save_failure_text(int err, bool special_place) {
  // A folder of the kernel's refuses in many ways (ENOENT from /proc, EACCES
  // from /sys even to root, EPERM, EOPNOTSUPP): none of them means missing.
  if (special_place) return kPlaceTakesNoFileText;
  switch (err) {
    // The folder was found just before: a file system that cannot create
    // the file answers these.
    case ENOENT:
    case EOPNOTSUPP:
    case EINVAL: return kPlaceTakesNoFileText;
    case EACCES:
    case EPERM: return "sem permissão para gravar nesta pasta";
    default: return store::errno_text(err);
  }
}

store::TemporaryRecord* temporaries_of(AppState* state) {
  return state != nullptr ? &state->data_folder().temporaries() : nullptr;
}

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

AppResult<void> write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                     store::TemporaryRecord* record) {
  std::error_code ec;
  // The user chose an existing folder: none is made for the file.
  if (!std::filesystem::is_directory(path.parent_path(), ec)) {
    // A file where the folder should be is no missing folder.
    std::error_code ignored;
    const bool in_the_way = !ec && std::filesystem::exists(path.parent_path(), ignored);
    if (!ec) ec = std::make_error_code(in_the_way ? std::errc::not_a_directory : std::errc::no_such_file_or_directory);
    return std::unexpected(AppError::from_io_error(ec));
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (auto failed = store::replace_file_unseen(path, std::span(data, bytes.size()), record)) {
    const bool errno_value =
        failed->category() == std::generic_category() || failed->category() == std::system_category();
    if (!errno_value) return std::unexpected(AppError::from_io_error(*failed));
    return std::unexpected(
        AppError::make("IO", save_failure_text(failed->value(), is_special_place(path.parent_path()))));
  }
  return {};
}

}  // namespace tessary::app::commands
