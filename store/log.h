#pragma once
// The store's logger, target "tessary_store::store". It writes to whatever
// sinks the default logger has when it is first used, unless the application
// registered a logger of that name itself.

#include <spdlog/spdlog.h>

#include <memory>

namespace tessary::store {

[[nodiscard]] std::shared_ptr<spdlog::logger> store_log();

}  // namespace tessary::store
