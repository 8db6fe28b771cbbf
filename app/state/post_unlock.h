#pragma once
// The upkeep that runs once per unlock after the first sync that succeeds,
// in the background and without the user: finishing a pending private-key
// migration, and handing the user key, sealed to each organization's public
// key, to the organizations that wait for the user's automatic enrolment in
// their administrator recovery. Blocking (network, store): run it on the
// runtime's blocking pool.

#include <optional>
#include <string>

#include "app/error.h"
#include "app/state/session_holder.h"

namespace tessary::app {

class AppState;

// Finishes a pending private-key migration of the unlocked vault: locally
// for a vault that does not sync, at the account server as well for an
// account vault. Nothing when none is pending (no store, guard or network
// touched); else the outcome's text, which may say why it was put off
// (the record then stays for the next run). "LOCKED", "NO_STORAGE", the
// token upkeep's and the client's errors and the migration's mapped failure.
[[nodiscard]] AppResult<std::optional<std::string>> migrate_private_key_if_needed(AppState& state);

// The enrolment of the session unlocked under `mark`. Organizations that
// fail a check are logged and skipped; the errors end it. Before the user
// key is sealed for an organization, and before each organization's turn,
// the session must still be that of `mark`: after a lock or another unlock
// it stops with "LOCKED" and nothing more is sent.
[[nodiscard]] AppResult<void> enroll_admin_recovery(AppState& state, const SessionMark& mark);

// The task body: the migration (its failure only logged), then the
// enrolment; a failed enrolment is logged and lets the next successful sync
// of the same unlock start the task again.
void auto_enroll_admin_recovery(AppState& state);

}  // namespace tessary::app
