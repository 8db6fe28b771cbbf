#pragma once
// Saving that cannot lose the previous file: write a temporary sibling,
// flush it, rename it over the target, flush the folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace tessary::store {

struct AtomicWrite {
  std::filesystem::path temporary;  // where the bytes go first; truncated and reused when left behind
  // Mode of the folders made for the target when missing; nothing keeps the
  // process default.
  std::optional<std::filesystem::perms> new_folder_mode;
};

// Creates the missing parent folders, writes the bytes to `how.temporary`
// (mode 0600 even when a stale one had another), flushes them, renames it
// onto `path` and flushes the folder. A reader of `path` sees the old file
// or the new one, never a part; a crash before the rename leaves the old
// file. Gives the error of the first step that failed.
[[nodiscard]] std::optional<std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                                     std::span<const std::uint8_t> bytes,
                                                                     const AtomicWrite& how);

}  // namespace tessary::store
