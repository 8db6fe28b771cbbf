#include "store/attachment_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tessary::store {
namespace {

constexpr std::size_t kMaxFileIdLength = 100;

bool is_file_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes every byte and flushes it to the disk; the descriptor is closed on
// every path.
std::optional<std::error_code> write_and_sync(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto ec = last_error();
      ::close(fd);
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto ec = last_error();
    ::close(fd);
    return ec;
  }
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

}  // namespace

StoreResult<std::string> check_file_id(const std::string& id) {
  bool ok = !id.empty() && id.size() <= kMaxFileIdLength;
  for (char c : id) ok = ok && is_file_id_char(c);
  if (!ok) return std::unexpected(StoreError::corrupt("identificador inválido para arquivo: " + id));
  return id;
}

StoreResult<std::optional<std::filesystem::path>> attachment_file_path(
    const std::optional<std::filesystem::path>& folder, const std::string& profile_id,
    const std::string& attachment_id) {
  using Path = std::optional<std::filesystem::path>;
  if (!folder) return Path{};
  if (auto ok = check_file_id(profile_id); !ok) return std::unexpected(ok.error());
  if (auto ok = check_file_id(attachment_id); !ok) return std::unexpected(ok.error());
  return Path{*folder / profile_id / (attachment_id + ".tsa")};
}

std::optional<std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return ec;
  std::filesystem::path tmp = path;
  tmp.replace_extension("tmp");
  if (auto failed = write_and_sync(tmp, bytes)) return failed;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return ec;
  sync_folder(path.parent_path());
  return std::nullopt;
}

void remove_attachment_file(const std::optional<std::filesystem::path>& folder, const std::string& profile_id,
                            const std::string& attachment_id) {
  auto path = attachment_file_path(folder, profile_id, attachment_id);
  if (!path || !*path) return;
  std::error_code ignored;
  std::filesystem::remove(**path, ignored);
}

std::optional<StoreError> attachment_write_error(const std::optional<std::error_code>& ec) {
  if (!ec) return std::nullopt;
  return StoreError::config("não foi possível gravar o anexo na pasta: " + ec->message());
}

std::optional<StoreError> attachment_rename_error(const std::optional<std::error_code>& ec) {
  if (!ec) return std::nullopt;
  return StoreError::config("não foi possível renomear o anexo na pasta: " + ec->message());
}

}  // namespace tessary::store
