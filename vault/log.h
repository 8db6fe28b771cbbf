#pragma once
// Loggers of the vault core, by target name ("tessary_vault::session", ...).
// Each writes to the default logger's sinks unless the application
// registered a logger of that name itself.

#include <spdlog/spdlog.h>

#include <memory>

namespace tessary::vault {

[[nodiscard]] std::shared_ptr<spdlog::logger> vault_log(const char* target);

// Target "tessary_vault::session".
[[nodiscard]] inline std::shared_ptr<spdlog::logger> session_log() { return vault_log("tessary_vault::session"); }

}  // namespace tessary::vault
