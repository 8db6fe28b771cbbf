#pragma once

#include <string_view>

namespace tessary::app {

// The reverse-domain identifier names the per-user folders, the single-instance
// bus name and the manifest; all three must agree.
inline constexpr std::string_view kAppIdentifier = "app.tessary.desktop";
inline constexpr std::string_view kProductName = "Tessary";
inline constexpr std::string_view kAppVersion = "1.0.4";
// Scheme under which the web view loads the embedded interface.
inline constexpr std::string_view kAssetScheme = "tessary-app";
inline constexpr std::string_view kAssetOrigin = "tessary-app://localhost";
// Target of the shell's own log records.
inline constexpr std::string_view kLogTarget = "tessary_desktop_lib";

}  // namespace tessary::app
