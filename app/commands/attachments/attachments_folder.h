#pragma once
// The folder that keeps the bytes of local attachments as files. Choosing
// another folder (or none) rewrites every blob of every profile under the
// new setting; the old files go only once config.json names the new
// folder, so a failure at any earlier point leaves the old folder whole
// and in use.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/commands/status/app_status.h"
#include "app/error.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// Removes one old attachment file; failures are ignored by the caller.
using OldFileRemover = std::function<void(const std::filesystem::path&)>;

// path (absent, null or blank clears the folder) -> AppStatus.
[[nodiscard]] AppResult<AppStatus> run_attachments_folder_set(AppState& state, const std::optional<std::string>& path,
                                                              const OldFileRemover& remove_old = {});

// path: optional string -> AppStatus
CommandAnswer attachments_folder_set(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
