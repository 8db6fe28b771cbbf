/*
 * Decides whether a page call may run, by its origin first, then its name prefix, then the grants,
 * and words the two refusal texts.
 */
#include "app/bridge/command_acl.h"

#include <fmt/format.h>

namespace tessary::app {

Admission admit_command(std::string_view command, std::string_view window_label, CallOrigin origin,
                        std::span<const CommandGrant> grants) {
  if (origin != CallOrigin::embedded_page) return Admission::refused;
  if (!command.starts_with("plugin:")) return Admission::program_command;
  for (const auto& grant : grants) {
    // All three conditions must hold in one grant, and names match exactly; with no grants, every
    // "plugin:" call is refused.
    if (grant.command == command && grant.window == window_label && grant.local_context) {
      return Admission::shell_command;
    }
  }
  return Admission::refused;
}

std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

}  // namespace tessary::app
