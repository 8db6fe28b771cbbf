#pragma once

#include <string_view>

#include <spdlog/spdlog.h>

namespace tessary::api {

// Logs a fixed text under a module target: through the logger registered
// under that name when there is one, else through the default logger with
// the target in front. Never pass headers, bodies, tokens or paths here.
void log_event(spdlog::level::level_enum level, std::string_view target, std::string_view text);

}  // namespace tessary::api
