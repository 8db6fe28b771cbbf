#pragma once
// Loggers of the vault core, by target name ("tessary_vault::session", ...),
// made by the store layer's named_logger.

#include "store/log.h"

namespace tessary::vault {

// Target "tessary_vault::session".
[[nodiscard]] inline std::shared_ptr<spdlog::logger> session_log() {
  return store::named_logger("tessary_vault::session");
}

}  // namespace tessary::vault
