#pragma once
// The self-updater's state as the interface reads it: the updates_check
// answer and the "update-available" event.

#include <optional>
#include <string>

#include "store/models/json_writer.h"

namespace tessary::app::commands {

struct UpdateStatus {
  bool enabled = false;
  std::string current;
  bool available = false;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  bool mandatory = false;
  // The found release's package address, for installing by hand when the
  // updater cannot.
  std::optional<std::string> download_url;
};

// Compact JSON: {"enabled","current","available","version","notes","mandatory","downloadUrl"}
void write_update_status(store::JsonWriter& writer, const UpdateStatus& status);
[[nodiscard]] std::string update_status_to_json(const UpdateStatus& status);

}  // namespace tessary::app::commands
