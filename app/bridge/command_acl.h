#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/assets/manifest.h"

namespace tessary::app {

// Where a page call came from: the main frame of the embedded interface's
// origin, or anything else (another origin, a subframe, a forged message).
enum class CallOrigin { embedded_page, other };

enum class Admission {
  program_command,  // handed to the command dispatcher
  shell_command,    // a granted "plugin:" call the shell answers itself
  refused,          // answered with not_allowed_text
};

// Decides a call. Shell commands ("plugin:…") need a grant for the calling
// window in the local context; program commands need no grant. Nothing is
// admitted from an origin other than the embedded page.
Admission admit_command(std::string_view command, std::string_view window_label, CallOrigin origin,
                        std::span<const CommandGrant> grants);

std::string not_allowed_text(std::string_view command);  // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command {} not found"

}  // namespace tessary::app
