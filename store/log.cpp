#include "store/log.h"

namespace tessary::store {

std::shared_ptr<spdlog::logger> store_log() {
  static constexpr const char* kName = "tessary_store::store";
  if (auto existing = spdlog::get(kName)) return existing;
  auto logger = spdlog::default_logger()->clone(kName);
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered it first; use that one.
    if (auto existing = spdlog::get(kName)) return existing;
  }
  return logger;
}

}  // namespace tessary::store
