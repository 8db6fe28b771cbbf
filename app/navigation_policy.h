#pragma once

#include <string>
#include <string_view>

namespace tessary::app {

enum class NavigationDecision {
  allow,            // stays inside the embedded interface
  open_externally,  // a web or mail link: handed to the default browser, not loaded here
  refuse,
};

// How the navigation started.
enum class NavigationCause { link_click, other };

// Whether the user's own input (a click, a key) started the navigation. A
// page script's synthetic a.click() has the link-click cause but no gesture.
enum class UserGesture { yes, no };

// Only the embedded interface's origin may load in the window; a web or mail
// link the user clicked goes to the browser, everything else (file URLs from a
// dropped file, scripted redirects and clicks, form posts, other schemes) is
// refused.
NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause, UserGesture gesture);

// What the log says about a refused address: its scheme and host only
// ("https://example.com", "data:", "mailto:"), never the path, query,
// fragment, user name or contents.
std::string navigation_log_text(std::string_view uri);

// Why the desktop could not hand an address to the browser.
enum class OpenerFailure {
  no_handler,     // no program is set to open web links
  launch_failed,  // the program set for them did not start
};

// What the user reads when an address could not be opened: the cause, and
// the address to open by hand (the system's own text goes to the log only).
std::string opener_failure_text(OpenerFailure failure, std::string_view uri);

// True when `uri` belongs to the embedded interface's origin.
bool is_embedded_origin(std::string_view uri);

}  // namespace tessary::app
