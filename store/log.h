#pragma once
// Loggers of the core layers, one per module-path target ("tessary_store::store",
// "tessary_sync::api", ...). A logger is cloned from the default logger when its
// target is first used, so it writes to the same sinks and the application's
// per-target filter applies to it; a logger the application registered under
// that name itself is used as it is.

#include <spdlog/spdlog.h>

#include <memory>

namespace tessary::store {

[[nodiscard]] std::shared_ptr<spdlog::logger> named_logger(const char* target);

// Target "tessary_store::store".
[[nodiscard]] inline std::shared_ptr<spdlog::logger> store_log() { return named_logger("tessary_store::store"); }

}  // namespace tessary::store
