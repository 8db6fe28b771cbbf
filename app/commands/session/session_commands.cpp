/*
 * Carries out the commands that lock the vault, sign out and log in again. Sign-out works from the
 * durable to the transient: the stored refresh token goes first, then the cached access token,
 * then the unlocked session. Relogin only reads its arguments here and leaves the work to
 * relogin_and_sync.
 */
#include "app/commands/session/session_commands.h"

#include <string_view>
#include <utility>

#include "app/background/relogin.h"
#include "app/commands/account/two_factor_record.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/sync/sync_commands.h"
#include "app/state/app_state.h"
#include "app/state/token_fields.h"

namespace tessary::app::commands {

CommandAnswer vault_lock(AppState* state, CommandArgs&) {
  state->lock(LockCause::user);
  return answer_null();
}

CommandAnswer vault_sign_out(AppState* state, CommandArgs&) {
  auto session = state->sessions().current();
  auto store = state->store_slot().current();
  if (session && store) {
    store::Profile profile = session->profile();
    // A profile without sync, or with no token left, skips the write and goes straight to locking.
    if (profile.sync_enabled && profile.encrypted_refresh_token) {
      profile.encrypted_refresh_token.reset();
      profile.updated_at = store::now_rfc3339(store->clock());
      // Without the save the vault stays unlocked: nothing is half done. Only
      // the token fields: the session's copy predates the last sync's stamp.
      if (auto saved = save_token_fields(*store, profile); !saved) {
        return reject(AppError::from_store_error(saved.error()));
      }
      // Updated only after the store accepted the change, so a failed save leaves the session's
      // profile as it was.
      session->set_profile(std::move(profile));
    }
  }
  // Lets go of this function's own handle first, so that it does not outlast the lock below.
  session.reset();
  state->sessions().clear_cached_token();
  state->lock(LockCause::sign_out);
  return app_status_answer(*state);
}

CommandAnswer account_relogin(AppState* state, CommandArgs& args) {
  auto password = args.secret("password");
  if (!password) return reject(std::move(password.error()));
  const auto secret = crypto::SecureBuffer::copy_of(password->view());
  auto two_factor = args.opt_record("twoFactor", read_two_factor_record);
  if (!two_factor) return reject(std::move(two_factor.error()));
  return sync_status_answer(background::relogin_and_sync(*state, secret, std::move(*two_factor)));
}

}  // namespace tessary::app::commands
