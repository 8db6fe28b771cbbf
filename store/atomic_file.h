#pragma once
// Saving that cannot lose the previous file: write a temporary sibling,
// flush it, rename it over the target, flush the folder. For plaintext the
// user saves (exports, attachments, the recovery kit), a writer whose bytes
// have no name until they are whole, so a crash leaves nothing readable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace tessary::store {

class TemporaryRecord;

struct AtomicWrite {
  std::filesystem::path temporary;  // where the bytes go first; truncated and reused when left behind
  // Mode of the folders made for the target when missing; nothing keeps the
  // process default.
  std::optional<std::filesystem::perms> new_folder_mode;
};

// Makes each missing folder of `dir` with `mode` from the start (never open
// to others, not even for a moment); folders already there are left as they
// are. Fails when `dir` is not a folder in the end.
[[nodiscard]] std::optional<std::error_code> make_folders(const std::filesystem::path& dir,
                                                          std::filesystem::perms mode);

// Creates the missing parent folders, writes the bytes to `how.temporary`
// (mode 0600 even when a stale one had another), flushes them, renames it
// onto `path` and flushes the folder. A reader of `path` sees the old file
// or the new one, never a part; a crash before the rename leaves the old
// file. Gives the error of the first step that failed.
[[nodiscard]] std::optional<std::error_code> replace_file_atomically(const std::filesystem::path& path,
                                                                     std::span<const std::uint8_t> bytes,
                                                                     const AtomicWrite& how);

// The points of replace_file_unseen that a test can stop the process at.
// `linked`: the whole file has a hidden name beside an existing target, just
// before the rename over it.
enum class UnseenWriteStep { opened, wrote_part, synced, linked, placed };

// How replace_file_unseen reaches the file system; the defaults are the real
// calls. Tests replace them to take the named path or to stop at a step.
struct UnseenWriteSeam {
  // Opens an unnamed file for writing in `folder`; -1 with errno on failure.
  int (*open_unnamed)(const char* folder) = nullptr;
  // Called at each step, on the unnamed and on the named path alike.
  void (*after_step)(UnseenWriteStep step) = nullptr;
};

// Writes the bytes (mode 0600) into an unnamed file in the target's folder,
// flushes them and only then gives the file a name: `path` itself when it
// does not exist, else a hidden sibling renamed over it at once. A crash at
// any point leaves the old target or the whole new one, and no other file
// (but for the instant between those two calls). Where the file system has
// no unnamed files, a hidden named sibling is written instead and removed on
// failure. First of all, the hidden siblings an earlier, killed save left
// for this same target are removed (regular files named exactly
// ".NAME.<16 hex digits>.tmp"; no other file). The folder must exist; gives
// the error of the first failed step.
// With a `record`, the leftovers it lists are removed first, and every
// hidden name is recorded before the file gets it and dropped from the
// record once it is gone: a kill at any point leaves nothing the next start
// or save does not remove. A record that cannot be written fails the save
// before any byte is written under a name.
[[nodiscard]] std::optional<std::error_code> replace_file_unseen(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 TemporaryRecord* record,
                                                                 const UnseenWriteSeam& seam = {});
// The same with no record (for tests and writers outside the program's state).
[[nodiscard]] std::optional<std::error_code> replace_file_unseen(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 const UnseenWriteSeam& seam = {});

}  // namespace tessary::store
