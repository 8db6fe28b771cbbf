#pragma once

#include <string_view>

#include "api/product_version.h"

namespace tessary::app {

// The reverse-domain identifier names the per-user folders, the single-instance
// bus name and the manifest; all three must agree.
inline constexpr std::string_view kAppIdentifier = "app.tessary.desktop";
inline constexpr std::string_view kProductName = "Tessary";
inline const std::string_view kAppVersion = api::product_version();
// Scheme under which the web view loads the embedded interface.
inline constexpr std::string_view kAssetScheme = "tessary-app";
inline constexpr std::string_view kAssetOrigin = "tessary-app://localhost";
// Target of the shell's own log records.
inline constexpr std::string_view kLogTarget = "tessary_desktop_lib";

}  // namespace tessary::app
