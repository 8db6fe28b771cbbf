#pragma once
// The request layer's logger, target "tessary_sync::api". Never log headers,
// bodies, tokens or paths through it.

#include "store/log.h"

namespace tessary::api {

[[nodiscard]] inline std::shared_ptr<spdlog::logger> api_log() { return store::named_logger("tessary_sync::api"); }

}  // namespace tessary::api
