#pragma once

#include <filesystem>
#include <optional>

#include <webkit2/webkit2.h>

#include "app/assets/manifest.h"

namespace tessary::app {

class Shell;

// Chooses the script engine's tiers for the web processes the program starts
// (a choice already in the environment stays). Called before any thread runs.
void choose_script_engine_tiers();

// The web context of the program: the asset scheme, the answer extension
// when its file is there, and, when a data folder is known, the web view's
// storage under it ("webview").
WebKitWebContext* create_web_context(const AppManifest& manifest, const std::optional<std::filesystem::path>& data_dir);

// A web view for `settings` that stays on the embedded interface: other
// navigations are refused (clicked web links open in the browser), new
// windows are refused, permission requests denied, and developer tools exist
// only in debug builds.
// The window's drag-and-drop, autofill and zoom-key settings are honoured here.
WebKitWebView* create_web_view(Shell& shell, WebKitWebContext* context, const WindowSettings& settings);

// True for the key presses that zoom a web view: Ctrl with plus, equals,
// minus or zero, on the main keys or the keypad.
bool is_zoom_key(guint keyval, GdkModifierType state);

}  // namespace tessary::app
