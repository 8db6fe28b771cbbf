#pragma once

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

#include "app/manifest.h"

namespace tessary::app {

class Shell;

// The web context of the program: the asset scheme and, when a data folder
// is known, the web view's storage under it ("webview").
WebKitWebContext* create_web_context(const AppManifest& manifest, const std::optional<std::filesystem::path>& data_dir);

// A web view for `settings` that stays on the embedded interface: other
// navigations are refused (clicked web links open in the browser), new
// windows are refused, permission requests denied, and developer tools exist
// only in debug builds.
WebKitWebView* create_web_view(Shell& shell, WebKitWebContext* context, const WindowSettings& settings);

}  // namespace tessary::app
