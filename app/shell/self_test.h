#pragma once

#include <webkit2/webkit2.h>

namespace tessary::app {

class Shell;

// Start-up self-check for headless end-to-end runs (TESSARY_SELF_TEST=1):
// injects a script that drives the bridge like the interface does and logs
// each step as "self-test: {json}" under tessary_desktop_lib::self_test.
// The setup hook then also copies a fixed marker text through the state's
// clipboard path, so the clipboard's clearing can be checked from outside.
void install_self_test(Shell& shell, WebKitWebView* view);

}  // namespace tessary::app
