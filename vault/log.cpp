#include "vault/log.h"

namespace tessary::vault {

std::shared_ptr<spdlog::logger> vault_log(const char* target) {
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

}  // namespace tessary::vault
