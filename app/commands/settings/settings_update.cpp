/*
 * Applies a partial settings record to the stored configuration and answers with the resulting app
 * status. The JSON input is decoded into optionals, so an absent or null member leaves its setting
 * as it was. The global shortcut is switched first, because the desktop can refuse it; the other
 * values are then bounded and saved together in one configuration update. The theme and the
 * start-with-session entry go to the host after that save has succeeded.
 */
#include "app/commands/settings/settings_update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/status/app_status_answer.h"
#include "app/config/app_config.h"
#include "app/shortcut_rules.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

// An empty member means "not asked for". start_with_windows is the one member that apply_settings
// does not copy: it goes to the host instead of the configuration.
struct SettingsInput {
  std::optional<std::uint32_t> auto_lock_minutes;
  std::optional<bool> lock_on_session_lock;
  std::optional<std::uint32_t> clipboard_clear_seconds;
  std::optional<std::uint32_t> sync_interval_minutes;
  std::optional<std::string> theme;
  std::optional<bool> start_with_windows;
  std::optional<std::string> update_channel;
  std::optional<std::string> global_shortcut;
  std::optional<bool> close_to_tray;
  std::optional<bool> show_icons;
};

// The position of a key here is the index that read_settings_field switches on, so both must be
// reordered together.
constexpr std::array<std::string_view, 10> settings_keys = {
    "autoLockMinutes",  "lockOnSessionLock", "clipboardClearSeconds", "syncIntervalMinutes", "theme",
    "startWithWindows", "updateChannel",     "globalShortcut",        "closeToTray",         "showIcons"};
// The mask 0 marks no key as required, which is what lets a caller send any subset, even an empty
// object.
constexpr store::StructLayout settings_layout{"struct SettingsInput", settings_keys, 0};

// Null is tested before the number is read, so it yields an empty optional and not a type error.
// Errors from either step are passed on unchanged.
store::JsonResult<std::optional<std::uint32_t>> read_opt_u32(ValueSlot slot) {
  auto null = store::slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::optional<std::uint32_t>();
  auto n = read_setting_u32(slot);
  if (!n) return std::unexpected(std::move(n.error()));
  return std::optional<std::uint32_t>(*n);
}

store::JsonResult<void> read_settings_field(SettingsInput& in, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(in.auto_lock_minutes, read_opt_u32(value));
    case 1: return assign(in.lock_on_session_lock, store::read_opt_bool(value));
    case 2: return assign(in.clipboard_clear_seconds, read_opt_u32(value));
    case 3: return assign(in.sync_interval_minutes, read_opt_u32(value));
    case 4: return assign(in.theme, store::read_opt_text(value));
    case 5: return assign(in.start_with_windows, store::read_opt_bool(value));
    case 6: return assign(in.update_channel, store::read_opt_text(value));
    case 7: return assign(in.global_shortcut, store::read_opt_text(value));
    case 8: return assign(in.close_to_tray, store::read_opt_bool(value));
    // The last key, index 9, is taken by the default branch; a new key needs its own case or it
    // would land in show_icons.
    default: return assign(in.show_icons, store::read_opt_bool(value));
  }
}

store::JsonResult<SettingsInput> read_settings_input(nlohmann::json& value) {
  return store::read_struct<SettingsInput>(ValueSlot{value}, settings_layout, read_settings_field);
}

template <class T>
void set_if(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> allowed) {
  return std::ranges::find(allowed, text) != allowed.end();
}

// Runs inside the configuration update and cannot fail: numbers out of range are clamped and
// unknown texts are skipped. The shortcut is copied as it is, because settings_update has checked
// and registered it by then.
void apply_settings(AppConfig& config, const SettingsInput& in) {
  set_if(config.global_shortcut, in.global_shortcut);
  set_if(config.close_to_tray, in.close_to_tray);
  set_if(config.show_icons, in.show_icons);
  if (in.auto_lock_minutes) config.auto_lock_minutes = bounded_auto_lock_minutes(*in.auto_lock_minutes);
  set_if(config.lock_on_session_lock, in.lock_on_session_lock);
  if (in.clipboard_clear_seconds) {
    // The range is 5 to 600 seconds, so 0 is stored as 5 and 601 as 600.
    config.clipboard_clear_seconds = std::clamp<std::uint32_t>(*in.clipboard_clear_seconds, 5, 600);
  }
  if (in.sync_interval_minutes) {
    // The range is 1 to 120 minutes; 0 becomes 1, so it does not work as an "off" value.
    config.sync_interval_minutes = std::clamp<std::uint32_t>(*in.sync_interval_minutes, 1, 120);
  }
  // Texts the screen does not offer are ignored, not refused.
  if (in.theme && one_of(*in.theme, {"system", "light", "dark"})) config.theme = *in.theme;
  if (in.update_channel && one_of(*in.update_channel, {"stable", "beta"})) config.update_channel = *in.update_channel;
}

}  // namespace

store::JsonResult<std::uint32_t> read_setting_u32(ValueSlot slot) {
  auto n = store::read_u64(slot);
  if (!n) return std::unexpected(std::move(n.error()));
  // Checked before the cast, which would wrap: 4294967296 would turn into 0 and then be clamped to
  // a valid-looking setting.
  if (*n > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(store::JsonError{"invalid value: integer `" + std::to_string(*n) + "`, expected u32"});
  }
  return static_cast<std::uint32_t>(*n);
}

std::uint32_t bounded_auto_lock_minutes(std::uint32_t minutes) { return std::clamp<std::uint32_t>(minutes, 1, 240); }

AppResult<void> switch_global_shortcut(AppState& state, const std::string& next) {
  // Copied before the swap, since the host needs the old text to know which shortcut to release.
  const std::string current = state.config().current().global_shortcut;
  if (auto registered = state.host().replace_global_shortcut(current, next); !registered) {
    return std::unexpected(AppError::make("SHORTCUT_IN_USE", registered.error()));
  }
  return {};
}

CommandAnswer settings_update(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_settings_input);
  if (!input) return reject(std::move(input.error()));

  if (input->global_shortcut) {
    if (!is_allowed_shortcut(*input->global_shortcut)) {
      return reject(AppError::make("INVALID_INPUT", "Atalho não suportado"));
    }
    // Done before the save, so a shortcut that is taken rejects the call while the configuration
    // is still untouched.
    if (auto switched = switch_global_shortcut(*state, *input->global_shortcut); !switched) {
      return reject(switched.error());
    }
  }
  // Runs for an empty input too, which still writes the file. When writing fails, the new values
  // stay in memory and the host steps below are skipped.
  if (auto saved = state->config().update([&](AppConfig& config) { apply_settings(config, *input); }); !saved) {
    return reject(saved.error());
  }
  // Passes on the stored theme and not the requested one: an unknown text such as "Light" makes
  // the host follow the theme already in force.
  if (input->theme) state->host().follow_theme(state->config().current().theme);
  // The status reads the entry back, so a change that failed shows as such.
  if (input->start_with_windows) (void)state->host().set_starts_with_session(*input->start_with_windows);

  auto status = build_app_status(*state);
  if (!status) return reject(status.error());
  return status->to_json();
}

}  // namespace tessary::app::commands
