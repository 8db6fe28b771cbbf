#pragma once
// The window's own parts follow the page's theme: WebKitGTK draws a select's
// drop-down list and the file dialogs with the GTK theme, not the page's CSS.

#include <optional>
#include <string_view>

namespace tessary::app {

// GTK's dark preference for the page's theme setting: true for "dark",
// false for "light", none for anything else ("system"), where the desktop's
// own preference stands.
std::optional<bool> gtk_prefers_dark(std::string_view theme);

// Sets GTK's dark preference for `theme` on the main thread; callable from
// any thread. The desktop's value, read before the first change, is the one
// "system" goes back to.
void follow_page_theme(std::string_view theme);

}  // namespace tessary::app
