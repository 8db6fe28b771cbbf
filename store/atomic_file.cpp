#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessary::store {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes every byte and flushes it to the disk; the descriptor is closed on
// every path. A temporary file planted as a link is refused, not followed.
std::optional<std::error_code> write_and_sync(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return last_error();
  auto fail = [fd] {
    auto ec = last_error();
    ::close(fd);
    return ec;
  };
  if (::fchmod(fd, 0600) != 0) return fail();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail();
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail();
  if (::close(fd) != 0) return last_error();
  return std::nullopt;
}

// Makes a rename inside `dir` durable.
void sync_folder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Each missing folder is made with `mode` from the start, so it is never
// open to others, not even for a moment.
std::optional<std::error_code> make_folders(const std::filesystem::path& dir, std::filesystem::perms mode) {
  std::filesystem::path current;
  for (const auto& part : dir) {
    current /= part;
    if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST) continue;
    return last_error();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return std::nullopt;
}

}  // namespace

std::optional<std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes, const AtomicWrite& how) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    if (how.new_folder_mode) {
      if (auto failed = make_folders(folder, *how.new_folder_mode)) return failed;
    } else {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) return ec;
    }
  }
  if (auto failed = write_and_sync(how.temporary, bytes)) return failed;
  std::error_code ec;
  std::filesystem::rename(how.temporary, path, ec);
  if (ec) return ec;
  sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
  return std::nullopt;
}

}  // namespace tessary::store
