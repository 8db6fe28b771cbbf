#include "app/commands/setup/setup_finish.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "app/commands/settings/settings_update.h"
#include "app/commands/status/app_status_answer.h"
#include "app/shortcut_rules.h"
#include "app/state/app_state.h"
#include "store/models/json_struct_reader.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

struct FinishInput {
  std::uint32_t auto_lock_minutes = 0;
  bool start_with_windows = false;
  std::optional<std::string> global_shortcut;
};

constexpr std::array<std::string_view, 3> finish_keys = {"autoLockMinutes", "startWithWindows", "globalShortcut"};
constexpr store::StructLayout finish_layout{"struct FinishInput", finish_keys, 0b011};

store::JsonResult<void> read_finish_field(FinishInput& in, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(in.auto_lock_minutes, read_setting_u32(value));
    case 1: return assign(in.start_with_windows, store::read_bool(value));
    default: return assign(in.global_shortcut, store::read_opt_text(value));
  }
}

store::JsonResult<FinishInput> read_finish_input(nlohmann::json& value) {
  // The array form always carries all three values, the shortcut as null at least.
  if (value.is_array() && value.size() < finish_keys.size()) {
    return std::unexpected(store::JsonError{"invalid length " + std::to_string(value.size()) +
                                            ", expected struct FinishInput with 3 elements"});
  }
  return store::read_struct<FinishInput>(ValueSlot{value}, finish_layout, read_finish_field);
}

}  // namespace

CommandAnswer setup_finish(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_finish_input);
  if (!input) return reject(std::move(input.error()));

  if (input->global_shortcut && is_allowed_shortcut(*input->global_shortcut)) {
    // A refused shortcut leaves the one in use active, so the stored value
    // must keep naming it: storing anything else would lose it at the next start.
    if (auto switched = switch_global_shortcut(*state, *input->global_shortcut); !switched) {
      return reject(switched.error());
    }
    auto saved = state->config().update([&](AppConfig& config) { config.global_shortcut = *input->global_shortcut; });
    if (!saved) return reject(saved.error());
  }

  const std::uint32_t minutes = bounded_auto_lock_minutes(input->auto_lock_minutes);
  auto saved = state->config().update([&](AppConfig& config) {
    config.setup_complete = true;
    config.auto_lock_minutes = minutes;
  });
  if (!saved) return reject(saved.error());

  // Not being able to start with the session does not undo the setup.
  (void)state->host().set_starts_with_session(input->start_with_windows);

  auto status = build_app_status(*state);
  if (!status) return reject(status.error());
  return status->to_json();
}

}  // namespace tessary::app::commands
