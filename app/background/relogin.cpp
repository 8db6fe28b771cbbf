#include "app/background/relogin.h"

#include <string>
#include <utility>

#include "app/background/hub_supervisor.h"
#include "app/state/account_sign_in.h"

namespace tessary::app::background {
namespace {

// What the session looked like when the sign-in began.
struct Start {
  vault::SessionPtr session;
  store::Profile profile;
  std::uint64_t epoch = 0;
};

AppResult<Start> take_start(AppState& state, const std::optional<SessionMark>& since) {
  // The epoch is read before the session: a lock in between then shows as
  // a moved epoch, never as a session taken after it.
  const std::uint64_t epoch = state.sessions().epoch();
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  // A task started for one unlock must not sign in whatever is unlocked now.
  if (since && (since->epoch != epoch || since->profile_id != (*session)->profile_id())) {
    return std::unexpected(AppError::locked());
  }
  store::Profile profile = (*session)->profile();
  if (!profile.sync_enabled) return std::unexpected(AppError::make("SYNC_DISABLED", "Este cofre não sincroniza"));
  return Start{std::move(*session), std::move(profile), epoch};
}

// Everything of a renewed sign-in but the sync.
AppResult<void> relogin(AppState& state, const crypto::SecureBuffer& password,
                        const std::optional<vault::TwoFactor>& two_factor, const std::optional<SessionMark>& since) {
  auto start = take_start(state, since);
  if (!start) return std::unexpected(start.error());
  auto login = sign_in_profile(state, start->profile, password, two_factor);
  if (!login) return std::unexpected(login.error());
  const vault::SessionPtr& fresh = login->installed.session;
  if (auto keys = load_org_keys(state, *fresh); !keys) return std::unexpected(keys.error());

  // A lock, or another profile unlocked, while the sign-in ran wins: the
  // fresh session must not unlock the vault again.
  const std::string profile_id = start->profile.id;
  if (!state.sessions().replace(profile_id, start->epoch, fresh)) {
    return std::unexpected(AppError::locked());
  }
  state.sessions().set_session_expired(false);
  // A lock right after the replacement keeps the token out.
  if (!state.sessions().cache_access_token_for({start->epoch, profile_id}, std::move(login->token.access_token),
                                               login->token.expires_in)) {
    return std::unexpected(AppError::locked());
  }
  start_hub_task(state, fresh);
  return {};
}

}  // namespace

AppResult<SyncStatus> relogin_and_sync(AppState& state, const crypto::SecureBuffer& password,
                                       std::optional<vault::TwoFactor> two_factor) {
  if (auto renewed = relogin(state, password, two_factor, std::nullopt); !renewed)
    return std::unexpected(renewed.error());
  return state.run_sync();
}

AppResult<void> relogin_since(AppState& state, const crypto::SecureBuffer& password,
                              std::optional<vault::TwoFactor> two_factor, const SessionMark& since) {
  return relogin(state, password, two_factor, since);
}

void relogin_task(AppState& state, crypto::SecureBuffer password, std::optional<SessionMark> since) {
  auto session = state.sessions().require();
  if (!session) return;
  if (since && (since->epoch != state.sessions().epoch() || since->profile_id != (*session)->profile_id())) return;
  auto token = state.ensure_access_token(**session);
  session->reset();
  if (token || token.error().code != "SESSION_EXPIRED") return;

  // Only a refused sign-in asks the user to sign in; a sync that fails
  // after a good sign-in keeps the state it ended in.
  auto renewed = relogin(state, password, std::nullopt, since);
  if (renewed) {
    (void)state.run_sync();
    return;
  }
  if (renewed.error().code == "LOCKED") return;
  const std::string text = renewed.error().code == "TWO_FACTOR_REQUIRED"
                               ? "Digite o código de verificação em duas etapas para voltar a sincronizar"
                               : renewed.error().message;
  SyncStatus status = state.sync_coordinator().sync_status();
  status.state = "needs_login";
  status.message = text;
  state.sync_coordinator().emit_sync_status(std::move(status));
}

}  // namespace tessary::app::background
