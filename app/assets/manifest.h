#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/assets/asset_table.h"

namespace tessary::app {

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// The settings of the window the shell creates; sizes are logical pixels.
struct WindowSettings {
  std::string_view label;
  std::string_view url;
  std::string_view title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool skip_taskbar = false;
  bool content_protected = true;
  bool drag_drop_enabled = true;
  bool general_autofill_enabled = false;
  bool zoom_hotkeys_enabled = false;
};

// A shell command the page may call from a window.
struct CommandGrant {
  std::string_view command;
  std::string_view window;
  bool local_context = true;  // the embedded page itself, never other origins
};

struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// The fixed description the shell is built from; compiled in, never read from a file.
struct AppManifest {
  std::string_view product_name;
  SemanticVersion version;
  std::string_view identifier;
  std::string_view description;
  std::string_view package_name;
  std::vector<WindowSettings> windows;
  std::string_view security_policy;
  nlohmann::json plugin_settings;
  std::optional<WindowIcon> default_window_icon;
  const AssetTable* assets = nullptr;
  std::span<const CommandGrant> grants;
};

// The minisign public key (Base64 of the two-line key text) that verifies updates.
extern const std::string_view kUpdaterPublicKey;

// The content-security policy of the page, before the shell adds script hashes.
std::string_view content_security_policy();

// The four shell commands the window "main" may call.
std::span<const CommandGrant> main_window_grants();

// Assembles the manifest around the embedded assets. Cannot fail.
AppManifest build_context(const AssetTable& assets);

}  // namespace tessary::app
