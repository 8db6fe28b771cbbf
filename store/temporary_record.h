#pragma once
// The named temporaries a save writes plaintext to, known until they are
// gone. A kill between naming such a file and its rename or removal would
// leave the decrypted bytes under a hidden name for good; each one is
// therefore written into a record file (in the data folder, flushed to the
// disk) before its first byte, dropped from it once renamed or removed, and
// any leftover a killed process recorded is removed at the next start and
// before the next save.

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace tessary::store {

class TemporaryRecord {
 public:
  // The record kept in `file` (one absolute path a line; '%', CR and LF
  // escaped as %25, %0D, %0A). Nothing is read or written yet. A leftover
  // is removed by `unlink_file` (tests put a folder out of reach inside it).
  explicit TemporaryRecord(std::filesystem::path file, int (*unlink_file)(const char*) = ::unlink);
  TemporaryRecord(const TemporaryRecord&) = delete;
  TemporaryRecord& operator=(const TemporaryRecord&) = delete;

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

  // Removes every recorded temporary that no save of this process is still
  // writing: a regular file (not a link) whose name ends in ".tmp" is
  // unlinked; anything else under a recorded name is not the program's and
  // is left alone. An entry whose file is gone from a folder that is there
  // drops; one whose folder is missing (an unmounted drive or share) stays
  // until the folder is back, and one whose removal failed stays for the
  // next sweep. Never fails.
  void sweep();

  // Sweeps, then records `temporary` (made absolute) and flushes the record
  // before returning, so the caller may create the file. The error when the
  // record cannot be written: the caller must not write then.
  [[nodiscard]] std::optional<std::error_code> enter(const std::filesystem::path& temporary);

  // Drops `temporary` from the record once it was renamed or removed. A
  // failed rewrite leaves the entry, which the next sweep drops.
  void leave(const std::filesystem::path& temporary);

  // The recorded paths, in the order kept (for tests and the log).
  [[nodiscard]] std::vector<std::filesystem::path> entries() const;

 private:
  [[nodiscard]] std::vector<std::string> read_locked() const;
  [[nodiscard]] std::optional<std::error_code> write_locked(const std::vector<std::string>& lines) const;
  // The entries of `lines` that stay after removing the leftovers.
  [[nodiscard]] std::vector<std::string> swept_locked(const std::vector<std::string>& lines) const;

  const std::filesystem::path file_;
  int (*const unlink_file_)(const char*);
  mutable std::mutex mutex_;
  // The temporaries this process's saves are writing now, by absolute path.
  std::multiset<std::string> live_;
};

}  // namespace tessary::store
