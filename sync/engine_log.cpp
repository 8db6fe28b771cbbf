#include "sync/engine_log.h"

#include "sync/api/log.h"

namespace tessary::sync {

namespace {
constexpr std::string_view kTarget = "tessary_sync::engine";
}

void log_engine_info(std::string_view text) { api::log_event(spdlog::level::info, kTarget, text); }

void log_engine_warning(std::string_view text) { api::log_event(spdlog::level::warn, kTarget, text); }

}  // namespace tessary::sync
