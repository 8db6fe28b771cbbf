#pragma once

#include <webkit2/webkit2.h>

#include "app/assets/manifest.h"
#include "app/shell/page_answers.h"

namespace tessary::app {

// Serves the manifest's embedded assets under the asset scheme of `context`;
// HTML pages carry the content-security policy with the script hashes.
// Under kAnswerPath, it serves `answers` to the views they were made for.
void register_asset_scheme(WebKitWebContext* context, const AppManifest& manifest, PageAnswers& answers);

}  // namespace tessary::app
