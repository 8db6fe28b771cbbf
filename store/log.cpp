#include "store/log.h"

namespace tessary::store {

std::shared_ptr<spdlog::logger> named_logger(const char* target) {
  if (auto existing = spdlog::get(target)) return existing;
  auto logger = spdlog::default_logger()->clone(target);
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered it first; use that one.
    if (auto existing = spdlog::get(target)) return existing;
  }
  return logger;
}

}  // namespace tessary::store
