#pragma once

#include <webkit2/webkit2.h>

#include "app/assets/manifest.h"

namespace tessary::app {

// Serves the manifest's embedded assets under the asset scheme of `context`;
// HTML pages carry the content-security policy with the script hashes.
void register_asset_scheme(WebKitWebContext* context, const AppManifest& manifest);

}  // namespace tessary::app
