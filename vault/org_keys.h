#pragma once
// Loading the organization keys of a session from the store.

#include <expected>
#include <string>
#include <vector>

#include "store/store.h"
#include "vault/session.h"

namespace tessary::vault {

// Reads the profile's organization rows and stored pins, installs them in the
// session (VaultSession::install_org_keys) and stores the pins it made or
// changed, one by one; the first store failure stops it (Store). Gives the
// organizations marked changed in this run. Blocking store calls, no session
// lock held across them: run it where blocking is allowed.
[[nodiscard]] std::expected<std::vector<std::string>, VaultError> refresh_org_keys(const store::Store& store,
                                                                                   VaultSession& session);

}  // namespace tessary::vault
