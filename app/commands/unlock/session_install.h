#pragma once
// Putting a just opened or created vault in place: the session installed
// and its profile remembered as the last one used; and the background work
// an account vault starts with.

#include <functional>
#include <optional>

#include "app/error.h"
#include "app/state/app_state.h"
#include "app/state/session_holder.h"
#include "vault/session.h"

namespace tessary::app::commands {

// Installs `session` (another profile's session is ended first, as a lock
// ends it) and then writes its profile as lastProfileId to config.json.
// With `since`, the session is installed only when no lock and no other
// unlock came after that mark; otherwise it is dropped and the answer is
// "LOCKED". `installed` runs right after the installation with the mark it
// was installed under, so a sign-in's token is cached only while that holds.
// A failed write is "IO" while the session stays installed.
[[nodiscard]] AppResult<void> install_and_remember(AppState& state, vault::SessionPtr session,
                                                   const std::optional<SessionMark>& since = std::nullopt,
                                                   const std::function<void(const SessionMark&)>& installed = {});

// An account vault's first steps once unlocked: a sync at the background
// loop's next tick, the change notice to LAN peers and the notifications hub.
void start_account_follow_up(AppState& state, const vault::SessionPtr& session);

}  // namespace tessary::app::commands
