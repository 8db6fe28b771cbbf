#pragma once
// The settings screen's one command, and the rules for the settings that the
// first-start wizard sets too (the global shortcut, the auto-lock delay).
#include <cstdint>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "store/models/json_struct_reader.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// A JSON integer of the unsigned 32-bit range; larger ones are an invalid value.
[[nodiscard]] store::JsonResult<std::uint32_t> read_setting_u32(store::ValueSlot slot);

// The auto-lock delay in force for a requested one: 1 to 240 minutes.
[[nodiscard]] std::uint32_t bounded_auto_lock_minutes(std::uint32_t minutes);

// Grabs `next` (an allowed shortcut text, empty for none) in place of the
// configured one; SHORTCUT_IN_USE with the desktop's reason when it cannot,
// and then the configured one stays active. The configuration is not written.
[[nodiscard]] AppResult<void> switch_global_shortcut(AppState& state, const std::string& next);

// {input: SettingsInput} -> AppStatus. Any subset of the settings, bounded
// silently; a shortcut that is not offered refuses the whole call.
CommandAnswer settings_update(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
