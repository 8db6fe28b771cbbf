/*
 * Turns a profile id and an attachment id into the file that holds the attachment's bytes, and
 * writes or deletes that file. Both ids must pass check_file_id before they become path parts, so
 * neither can bring in a separator or a dot. Write and rename failures travel as optional error
 * codes, which the last two functions turn into StoreErrors; none means success at both ends.
 */
#include "store/attachment_files.h"

#include "store/atomic_file.h"

namespace tessary::store {
namespace {

constexpr std::size_t kMaxFileIdLength = 100;

bool is_file_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

StoreResult<std::string> check_file_id(const std::string& id) {
  // The length is in bytes and the loop looks at single bytes, so an accented letter fails, as do
  // "..", "a/b" and the empty id.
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
  std::filesystem::path tmp = path;
  // Swaps only the last extension: "p1/a7.tsa" gives "p1/a7.tmp", in the same folder, as the
  // rename onto `path` needs.
  tmp.replace_extension("tmp");
  // The profile's folder of sealed blobs is the user's alone.
  return replace_file_atomically(path, bytes,
                                 AtomicWrite{.temporary = tmp, .new_folder_mode = std::filesystem::perms::owner_all});
}

void remove_attachment_file(const std::optional<std::filesystem::path>& folder, const std::string& profile_id,
                            const std::string& attachment_id) {
  auto path = attachment_file_path(folder, profile_id, attachment_id);
  // The first test stops on an invalid id, the second when no folder is set.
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
