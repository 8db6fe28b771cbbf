#pragma once

#include <webkit2/webkit2.h>

namespace tessary::app {

class Shell;

// Start-up self-check for headless end-to-end runs (TESSARY_SELF_TEST=1):
// injects a script that drives the bridge like the interface does and logs
// each step as "self-test: {json}" under tessary_desktop_lib::self_test.
void install_self_test(Shell& shell, WebKitWebView* view);

}  // namespace tessary::app
