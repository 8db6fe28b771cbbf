#pragma once
// The profile the account server keeps for the signed-in account, and the
// change of its display name, mirrored into the local profile row.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

struct ProfileView {
  std::optional<std::string> name;  // none for a missing or empty name
  std::string email;
  bool email_verified = false;
  std::vector<std::string> roles;
  bool is_super_admin = false;
  bool operator==(const ProfileView&) const = default;
};
// Reads the server's answer leniently: a missing or mistyped key keeps its default.
[[nodiscard]] ProfileView read_profile_view(const nlohmann::json& answer);
[[nodiscard]] std::string profile_view_json(const ProfileView& view);

// Commands.
CommandAnswer account_profile(AppState* state, CommandArgs& args);
CommandAnswer account_profile_update(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
