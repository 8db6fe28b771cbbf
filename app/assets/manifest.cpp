/*
 * Holds the compiled-in description of the application and assembles it into an AppManifest:
 * window, page policy, plugin settings and command grants. Most text fields are views of
 * constants, and the assets are held by pointer, so the table passed in must outlive the manifest.
 */
#include "app/assets/manifest.h"

#include <array>

#include "app/app_identity.h"

namespace tessary::app {
namespace {

// Scripts have no directive of their own and fall back to default-src, which is where page_policy
// adds its hashes. Each piece ends in a space so that the joined text keeps the "; " separators
// that page_policy splits on.
constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' data: blob:; media-src 'self' blob: mediastream:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src ipc: "
    "http://ipc.localhost";

// The bound must match the entries: a larger one would add grants with empty names. The window
// name must equal the label set in main_window.
constexpr std::array<CommandGrant, 5> kGrants{{
    {"plugin:dialog|open", "main", true},
    {"plugin:dialog|save", "main", true},
    {"plugin:event|listen", "main", true},
    {"plugin:event|unlisten", "main", true},
    {"plugin:log|bridge_fault", "main", true},
}};

WindowSettings main_window() {
  WindowSettings w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 1360;
  w.height = 860;
  w.min_width = 1180;
  w.min_height = 680;
  return w;
}

nlohmann::json plugin_settings() {
  // nlohmann::json makes an object of a list whose elements are all pairs starting with a string,
  // and an array otherwise, so "schemes" holds an array of one string.
  return {
      {"deep-link", {{"desktop", {{"schemes", {"tessary"}}}}}},
      {"updater", {{"pubkey", kUpdaterPublicKey}, {"windows", {{"installMode", "passive"}}}}},
  };
}

}  // namespace

const std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEJFN0QzRjNGNEFGNkVBNzYKUldSMjZ2WktQejk5dnQrdWRuMkxM"
    "eStseExpY1dqdG50WWo4VzRscFRRMnZvZXlYa1RTc0dDWTcK";

std::string_view content_security_policy() { return kPolicy; }

std::span<const CommandGrant> main_window_grants() { return kGrants; }

AppManifest build_context(const AssetTable& assets) {
  AppManifest m;
  m.product_name = kProductName;
  m.version = {1, 0, 4};
  m.identifier = kAppIdentifier;
  m.description = "Tessary para Linux";
  m.package_name = "tessary-desktop";
  m.windows.push_back(main_window());
  m.security_policy = kPolicy;
  m.plugin_settings = plugin_settings();
  m.assets = &assets;
  m.grants = kGrants;
  return m;
}

}  // namespace tessary::app
