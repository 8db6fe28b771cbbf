#pragma once
// A command called on a bare AppState as the dispatcher calls it, for the
// tests of commands that need no vault world around them.

#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"

namespace tessary::app::commands::testing {

inline CommandAnswer call_command(CommandFunction f, AppState& state, std::string_view name,
                                  nlohmann::json args = nlohmann::json::object()) {
  CommandArgs a(name, std::move(args));
  return f(&state, a);
}

// The answer parsed; a refusal fails the test and gives null.
inline nlohmann::json answer_json(const CommandAnswer& answer) {
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().dump());
  return answer ? nlohmann::json::parse(*answer) : nlohmann::json();
}

}  // namespace tessary::app::commands::testing
