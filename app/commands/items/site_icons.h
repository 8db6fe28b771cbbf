#pragma once
// Website icons for the item list, from the account server of the unlocked
// account vault and the disk cache in DATA/icones.

#include <map>
#include <optional>
#include <span>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// Each normalised host (clients::normalize_icon_hosts) to its data address or
// none. Only an unlocked account vault asks the network, and only its own
// server; otherwise hosts without a current cache entry answer none and
// nothing is recorded. With showIcons off every host answers none and
// neither the cache nor the network is touched. Never fails; blocks.
[[nodiscard]] std::map<std::string, std::optional<std::string>> fetch_site_icons(AppState& state,
                                                                                 std::span<const std::string> hosts);

// hosts -> {"<host>": "data:...;base64,..." | null}.
CommandAnswer site_icons(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
