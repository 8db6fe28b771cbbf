#pragma once
// The self-updater: the release feed that says whether a newer version
// exists, and the installation of its package once the package's minisign
// signature holds against the program's own update key. Needs no vault and
// no account.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/commands/updates/update_status.h"
#include "app/config/app_config.h"
#include "app/error.h"
#include "app/state/app_state.h"
#include "app/updates/release_feed.h"

namespace tessary::app::commands {

// "{releaseServerUrl without trailing "/"}/api/v1/desktop/releases/latest
// ?channel={beta|stable}&target={{target}}-{{arch}}&current={{current_version}}",
// the placeholders kept as written.
[[nodiscard]] std::string release_feed_address(const AppConfig& config);

// Which part of the updater failed: the check that only looks for a release,
// or the install (the look-up it starts with included).
enum class UpdateStep { check, install };

// "UPDATE_FAILED", "Não foi possível procurar atualizações: " (check) or
// "Não foi possível atualizar: " (install) + `reason`.
[[nodiscard]] AppError map_update_error(std::string_view reason, UpdateStep step = UpdateStep::install);

// Asks the feed (one GET) with the configuration as it is now. Nothing when
// it offers nothing newer than this version. Failures speak for `step`.
[[nodiscard]] AppResult<std::optional<FoundRelease>> find_update(AppState& state, UpdateStep step);

// The check the interface and the background loop run: the status, and the
// "update-available" event with it when a release was found.
[[nodiscard]] AppResult<UpdateStatus> check_for_update(AppState& state);

// -> UpdateStatus {"enabled","current","available","version","notes","mandatory","downloadUrl"}
CommandAnswer updates_check(AppState* state, CommandArgs& args);

// Locks the vault, downloads the found release's package, verifies its
// signature and only then hands it to the system's installer, and restarts
// the program. Fails with "NO_UPDATE" (vault untouched) when nothing newer
// is offered; any failure after the lock leaves the vault locked.
CommandAnswer updates_install(AppState* state, CommandArgs& args);

// Ends the program through the shell's usual exit steps (the vault locked,
// the clipboard cleared when it holds what the program copied): the way out
// of a mandatory update that could not be installed, whose screen asks again
// at the next start.
CommandAnswer app_quit(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
