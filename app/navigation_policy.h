#pragma once

#include <string_view>

namespace tessary::app {

enum class NavigationDecision {
  allow,            // stays inside the embedded interface
  open_externally,  // a web or mail link: handed to the default browser, not loaded here
  refuse,
};

// How the navigation started.
enum class NavigationCause { link_click, other };

// Only the embedded interface's origin may load in the window; a clicked web
// or mail link goes to the browser, everything else (file URLs from a dropped
// file, scripted redirects, other schemes) is refused.
NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause);

// True when `uri` belongs to the embedded interface's origin.
bool is_embedded_origin(std::string_view uri);

}  // namespace tessary::app
