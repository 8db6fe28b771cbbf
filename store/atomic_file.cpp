#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "crypto/random.h"
#include "store/temporary_record.h"

namespace tessary::store {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

void step(const UnseenWriteSeam& seam, UnseenWriteStep at) {
  if (seam.after_step != nullptr) seam.after_step(at);
}

// Mode 0600 whatever the umask or an earlier file had, every byte (in parts
// of at most 1 MiB), then a flush to the disk.
std::optional<std::error_code> fill_and_sync(int fd, std::span<const std::uint8_t> bytes,
                                             const UnseenWriteSeam& seam = {}) {
  if (::fchmod(fd, 0600) != 0) return last_error();
  constexpr std::size_t kPart = std::size_t{1} << 20;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, std::min(kPart, bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    done += static_cast<std::size_t>(n);
    step(seam, UnseenWriteStep::wrote_part);
  }
  if (::fsync(fd) != 0) return last_error();
  step(seam, UnseenWriteStep::synced);
  return std::nullopt;
}

// Writes every byte and flushes it to the disk; the descriptor is closed on
// every path. A temporary file planted as a link is refused, not followed.
std::optional<std::error_code> write_and_sync(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                              const UnseenWriteSeam& seam = {}) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return last_error();
  step(seam, UnseenWriteStep::opened);
  if (auto failed = fill_and_sync(fd, bytes, seam)) {
    ::close(fd);
    return failed;
  }
  if (::close(fd) != 0) return last_error();
  return std::nullopt;
}

// The folder a path names its file in.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Makes a rename inside `dir` durable.
void sync_folder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::size_t kSiblingHexDigits = 16;
constexpr std::string_view kSiblingSuffix = ".tmp";

// ".NAME.<16 hex digits>.tmp" beside `path`, hidden and not guessable.
std::optional<std::filesystem::path> hidden_sibling(const std::filesystem::path& path) {
  std::array<std::uint8_t, kSiblingHexDigits / 2> salt{};
  if (!crypto::system_random().fill(salt)) return std::nullopt;
  std::string name = "." + path.filename().string() + ".";
  for (const auto b : salt) {
    name += kHexDigits[b >> 4];
    name += kHexDigits[b & 0xf];
  }
  return path.parent_path() / (name + std::string(kSiblingSuffix));
}

// True when `name` is exactly what hidden_sibling makes for a target named `target`.
bool is_hidden_sibling_of(std::string_view name, std::string_view target) {
  const std::size_t head = 1 + target.size() + 1;
  if (name.size() != head + kSiblingHexDigits + kSiblingSuffix.size()) return false;
  if (!name.starts_with('.') || name.substr(1, target.size()) != target || name[head - 1] != '.') return false;
  if (!name.ends_with(kSiblingSuffix)) return false;
  const auto digits = name.substr(head, kSiblingHexDigits);
  return std::ranges::all_of(digits, [](char c) { return kHexDigits.find(c) != std::string_view::npos; });
}

// A kill between writing a hidden sibling and renaming it leaves the whole
// or partial plaintext under that name for good. A save of `path` first
// removes the regular files of exactly that pattern for this target; nothing
// else in the folder is touched, links included.
void remove_leftover_siblings(const std::filesystem::path& path) {
  const std::string target = path.filename().string();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_of(path), ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_hidden_sibling_of(it->path().filename().string(), target)) continue;
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error) || it->is_symlink(kind_error)) continue;
    ::unlink(it->path().c_str());
  }
}

// Keeps a hidden name in the record while the file may carry it; leaving the
// scope (after the rename or the unlink) drops it.
class RecordedName {
 public:
  RecordedName(TemporaryRecord* record, std::filesystem::path name) : record_(record), name_(std::move(name)) {}
  ~RecordedName() {
    if (record_ != nullptr && entered_) record_->leave(name_);
  }
  RecordedName(const RecordedName&) = delete;
  RecordedName& operator=(const RecordedName&) = delete;
  [[nodiscard]] std::optional<std::error_code> enter() {
    if (record_ == nullptr) return std::nullopt;
    auto failed = record_->enter(name_);
    entered_ = !failed;
    return failed;
  }

 private:
  TemporaryRecord* record_;
  std::filesystem::path name_;
  bool entered_ = false;
};

int open_unnamed_file(const char* folder) { return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }

// Gives the unnamed file behind `fd` the name `name`, which must be free.
// Through /proc, or by the descriptor itself where /proc is missing (which
// the kernel allows only to privileged processes).
bool link_unnamed(int fd, const std::filesystem::path& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Puts the whole, flushed unnamed file at `path`. linkat never replaces a
// name, so an existing target is replaced by a link under a fresh hidden
// name and a rename over the target: the file then has a name other than
// the target only between those two calls, and only once it is complete.
// Removing the old target first would shut that window but a crash in it
// would lose both files.
std::optional<std::error_code> place_unnamed(int fd, const std::filesystem::path& path, TemporaryRecord* record,
                                             const UnseenWriteSeam& seam) {
  if (link_unnamed(fd, path)) return std::nullopt;
  if (errno != EEXIST) return last_error();
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto sibling = hidden_sibling(path);
    if (!sibling) return std::make_error_code(std::errc::io_error);
    RecordedName recorded(record, *sibling);
    if (auto failed = recorded.enter()) return failed;
    if (!link_unnamed(fd, *sibling)) {
      if (errno == EEXIST) continue;
      return last_error();
    }
    step(seam, UnseenWriteStep::linked);
    if (::rename(sibling->c_str(), path.c_str()) == 0) return std::nullopt;
    auto ec = last_error();
    ::unlink(sibling->c_str());
    return ec;
  }
  return std::make_error_code(std::errc::file_exists);
}

// The named form, for file systems without unnamed files.
std::optional<std::error_code> replace_through_named(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes, TemporaryRecord* record,
                                                     const UnseenWriteSeam& seam) {
  auto sibling = hidden_sibling(path);
  if (!sibling) return std::make_error_code(std::errc::io_error);
  RecordedName recorded(record, *sibling);
  if (auto failed = recorded.enter()) return failed;
  auto failed = write_and_sync(*sibling, bytes, seam);
  std::error_code ec;
  if (!failed) std::filesystem::rename(*sibling, path, ec);
  if (ec) failed = ec;
  if (failed) {
    ::unlink(sibling->c_str());
    return failed;
  }
  sync_folder(folder_of(path));
  step(seam, UnseenWriteStep::placed);
  return std::nullopt;
}

}  // namespace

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

std::optional<std::error_code> replace_file_unseen(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes, const UnseenWriteSeam& seam) {
  return replace_file_unseen(path, bytes, nullptr, seam);
}

std::optional<std::error_code> replace_file_unseen(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes, TemporaryRecord* record,
                                                   const UnseenWriteSeam& seam) {
  const auto folder = folder_of(path);
  if (record != nullptr) record->sweep();
  remove_leftover_siblings(path);
  const int fd = (seam.open_unnamed != nullptr ? seam.open_unnamed : open_unnamed_file)(folder.c_str());
  if (fd < 0) {
    // The file system (or an old kernel) has no unnamed files.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return replace_through_named(path, bytes, record, seam);
    return last_error();
  }
  step(seam, UnseenWriteStep::opened);
  auto failed = fill_and_sync(fd, bytes, seam);
  if (!failed) failed = place_unnamed(fd, path, record, seam);
  if (::close(fd) != 0 && !failed) failed = last_error();
  if (failed) return failed;
  sync_folder(folder);
  step(seam, UnseenWriteStep::placed);
  return std::nullopt;
}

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
