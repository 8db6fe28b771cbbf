#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace tessary::app {

class Shell;

// Start-up self-check for headless end-to-end runs (TESSARY_SELF_TEST set):
// injects a script that drives the page and logs each step as
// "self-test: {json}" under tessary_desktop_lib::self_test. `scenario` picks
// the drive: "bridge" (the bridge's checks), "vault" (makes and locks a local
// vault by the wizard's commands), "unlock" (unlocks it through the page) or
// "export" (exports a new vault to the path chosen in the save dialog).
// The setup hook then also copies a fixed marker text through the state's
// clipboard path, so the clipboard's clearing can be checked from outside.
void install_self_test(Shell& shell, WebKitWebView* view, std::string_view scenario);

}  // namespace tessary::app
