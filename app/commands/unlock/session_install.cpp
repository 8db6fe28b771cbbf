/*
 * Installs a session, reports its mark to the caller and only then writes the configuration, so a
 * failed write finds the vault already open.
 */
#include "app/commands/unlock/session_install.h"

#include <string>
#include <utility>

#include "app/background/hub_supervisor.h"
#include "app/config/app_config.h"

namespace tessary::app::commands {

AppResult<void> install_and_remember(AppState& state, vault::SessionPtr session,
                                     const std::optional<SessionMark>& since,
                                     const std::function<void(const SessionMark&)>& installed) {
  if (!session) return std::unexpected(AppError::locked());
  // Copied now because `session` is released below, before the configuration update that needs the
  // id.
  const std::string profile_id = session->profile_id();
  const std::optional<SessionMark> mark =
      since ? state.install_session_if(since->epoch, since->profile_id, session) : state.install_session(session);
  // Gives up this function's own reference before the callback and the disk write, so neither
  // prolongs a session that was refused or locked meanwhile.
  session.reset();
  if (!mark) return std::unexpected(AppError::locked());
  if (installed) installed(*mark);
  auto saved = state.config().update([&](AppConfig& config) { config.last_profile_id = profile_id; });
  if (!saved) return std::unexpected(saved.error());
  return {};
}

void start_account_follow_up(AppState& state, const vault::SessionPtr& session) {
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  background::start_hub_task(state, session);
}

}  // namespace tessary::app::commands
