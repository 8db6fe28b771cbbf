#pragma once
// The administration console's small helpers beside the request proxy:
// testing a single-sign-on provider's discovery document, saving a CSV list
// the console built, and opening the web vault's workspace settings page.
// None of them needs an unlocked vault.

#include <cstddef>

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

// Largest CSV text accepted for export, in UTF-8 bytes.
inline constexpr std::size_t kMaxCsvExportBytes = 20u * 1024u * 1024u;

// Argument `authority`; answers the provider's issuer.
CommandAnswer admin_sso_test(AppState* state, CommandArgs& args);
// Arguments `path`, `content`; writes the UTF-8 byte-order mark and the text.
CommandAnswer admin_export_csv(AppState* state, CommandArgs& args);
// Argument `url`, a page path of the account server; answers null once the
// browser was asked to open it.
CommandAnswer admin_open_url(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
