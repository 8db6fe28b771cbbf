#pragma once
// Opening a stored vault with its master password.

#include <optional>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "app/state/app_state.h"
#include "app/state/post_unlock.h"

namespace tessary::app::commands {

// The migration of a pending private key lives with the post-unlock work.
using app::migrate_private_key_if_needed;

// {profileId, password}: checks the password against the profile's local
// verifier; an account vault whose check fails asks its server with the
// same password before the answer is "WRONG_PASSWORD". Installs the session
// and answers the status.
CommandAnswer vault_unlock(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
