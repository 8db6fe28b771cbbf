#pragma once
// DataFolder: what the program keeps in its data folder beside the
// configuration and the vault: the installation's device identifier
// (DATA_DIR/device-id, read once under its own lock) and the record of the
// plaintext temporaries a save writes (DATA_DIR/pending-temporaries), swept
// when the part is made, so at the program's start.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app/error.h"
#include "store/temporary_record.h"

namespace tessary::app {

class DataFolder {
 public:
  explicit DataFolder(std::filesystem::path dir);
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return dir_; }

  // This installation's device identifier (a lower-case hyphenated UUID), sent
  // with every sign-in: made once and kept in DATA_DIR/device-id, so the
  // account server sees one device however often the user signs in.
  [[nodiscard]] AppResult<std::string> device_identifier() const;

  // Where a save records the hidden names it writes plaintext under.
  [[nodiscard]] store::TemporaryRecord& temporaries() { return temporaries_; }

 private:
  const std::filesystem::path dir_;
  store::TemporaryRecord temporaries_;
  mutable std::mutex device_identifier_mutex_;
  mutable std::optional<std::string> device_identifier_;
};

}  // namespace tessary::app
