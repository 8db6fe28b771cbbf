#include "app/commands/unlock/unlock_commands.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/post.hpp>

#include "app/background/relogin.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/unlock/session_install.h"
#include "app/state/account_sign_in.h"
#include "crypto/master_key.h"
#include "crypto/secure_buffer.h"
#include "store/log.h"
#include "vault/key_migration.h"
#include "vault/session.h"

namespace tessary::app::commands {
namespace {

constexpr const char* kUnlockLogTarget = "tessary_desktop_lib::commands::setup";

// What either way of unlocking hands on.
struct Opened {
  vault::SessionPtr session;
  std::optional<api::TokenResponse> token;  // the account way's fresh sign-in
};

// The offline check, and for an account vault whose check refuses the
// password, the sign-in at the server.
AppResult<Opened> open_either_way(AppState& state, const store::Profile& profile,
                                  const crypto::SecureBuffer& password) {
  auto offline = vault::VaultSession::unlock(profile, password.view());
  if (offline) return Opened{std::move(*offline), std::nullopt};
  AppError local = AppError::from_vault_error(offline.error());
  if (local.code != "WRONG_PASSWORD" || !profile.sync_enabled) return std::unexpected(std::move(local));

  // The password may have been changed on another device: the server has the last word.
  auto renewed = sign_in_profile(state, profile, password, std::nullopt);
  if (!renewed) {
    store::named_logger(kUnlockLogTarget)
        ->info("desbloqueio pela Conta Tessary não foi possível: {}", renewed.error().code);
    return std::unexpected(std::move(local));
  }
  return Opened{std::move(renewed->installed.session), std::move(renewed->token)};
}

AppResult<Opened> open_vault(AppState& state, const store::Profile& profile, const crypto::SecureBuffer& password) {
  auto opened = open_either_way(state, profile, password);
  if (!opened) return std::unexpected(opened.error());
  // After either way; a failure here is this step's own, not the password's.
  if (auto keys = load_org_keys(state, *opened->session); !keys) return std::unexpected(keys.error());
  return opened;
}

}  // namespace

CommandAnswer vault_unlock(AppState* state, CommandArgs& args) {
  auto profile_id = args.text("profileId");
  if (!profile_id) return reject(std::move(profile_id.error()));
  auto typed = args.secret("password");
  if (!typed) return reject(std::move(typed.error()));
  const crypto::SecureBuffer password = crypto::SecureBuffer::copy_of(typed->view());

  // Taken before the store and the slow part: a lock or another unlock
  // meanwhile, or a store swapped under the profile read (its move locks),
  // must not be undone by the session opened here.
  const SessionMark before = state->sessions().mark();
  auto store = state->store_slot().require();
  if (!store) return reject(store.error());
  auto found = store->get_profile(*profile_id);
  if (!found) return reject(AppError::from_store_error(found.error()));
  if (!*found) return reject(AppError::make("NOT_FOUND", "Perfil não encontrado"));
  const store::Profile profile = std::move(**found);

  auto opened = open_vault(*state, profile, password);
  if (!opened) return reject(opened.error());
  const vault::SessionPtr session = opened->session;
  const bool syncs = session->sync_enabled();

  SessionMark mine;
  const auto installed = [&](const SessionMark& mark) {
    mine = mark;
    if (!opened->token) return;
    state->sessions().set_session_expired(false);
    (void)state->sessions().cache_access_token_for(mark, opened->token->access_token.clone(),
                                                   opened->token->expires_in);
  };
  if (auto done = install_and_remember(*state, session, before, installed); !done) return reject(done.error());

  if (!syncs) {
    if (auto migrated = migrate_private_key_if_needed(*state); !migrated) {
      store::named_logger(kUnlockLogTarget)
          ->warn("migração da chave privada local adiada: {}", migrated.error().message);
    }
  } else {
    start_account_follow_up(*state, session);
    // The stored sign-in is checked in the background; the key derivation
    // of a renewed sign-in belongs on the blocking pool.
    boost::asio::post(state->runtime().blocking(), [state, copy = password.clone(), mine]() mutable {
      background::relogin_task(*state, std::move(copy), mine);
    });
  }
  return app_status_answer(*state);
}

}  // namespace tessary::app::commands
