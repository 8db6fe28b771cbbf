/*
 * Prepares one SyncContext, runs the engine steps with it and turns the first error into a code
 * and a message. The steps share that context and one report, which they fill as they go and which
 * the caller receives only when the whole run succeeds. Engine errors travel as SyncError and are
 * converted at the boundary by failure_of, while token and client failures already come from the
 * host as SyncFailure and pass through unchanged.
 */
#include "sync/sync_driver.h"

#include <utility>

#include "store/sync_writes.h"
#include "sync/attachment_pass.h"
#include "sync/pull.h"
#include "sync/push.h"
#include "vault/org_keys.h"

namespace tessary::sync {
namespace {

// The engine's steps 7 to 11, in order; the first error ends them.
SyncResult<void> run_steps(const SyncContext& ctx, const std::string& pid, store::SyncReport& report) {
  // The value tells whether something was left for the final push; an error ends the run before
  // attachments or pull.
  auto deferred = push_changes(ctx, pid, report, false);
  if (!deferred) return std::unexpected(deferred.error());
  if (auto done = sync_attachments(ctx, pid, report); !done) return done;
  // Runs after the uploads, so that the pulled rows already carry the revisions and attachment
  // lists those uploads produced.
  if (auto done = pull_changes(ctx, pid, report); !done) return done;
  if (*deferred) {
    // Its own answer is ignored: there is never a third push.
    if (auto done = push_changes(ctx, pid, report, true); !done) return std::unexpected(done.error());
  }
  // Comes after the pull because cached copies are compared with the attachment lists now held in
  // the rows.
  return prune_cached_blobs(ctx, pid);
}

// Two levels are checked: a failed read is a store error, while a successful read holding no
// profile is a missing one.
SyncResult<void> require_profile(const store::Store& store, const std::string& pid) {
  auto profile = store.get_profile(pid);
  if (!profile) return std::unexpected(SyncError::store(profile.error()));
  if (!*profile) return std::unexpected(SyncError::profile_not_found());
  return {};
}

}  // namespace

SyncFailure SyncHost::api_failure(const api::ApiError& error) const {
  using Kind = api::ApiError::Kind;
  const char* code = error.is(Kind::Unauthorized) ? "SESSION_EXPIRED" : error.is(Kind::Network) ? "NETWORK" : "API";
  return {code, error.message()};
}

SyncFailure SyncHost::vault_failure(const vault::VaultError& error) const {
  if (const auto* store_error = error.store_error()) return {"STORE", store_error->message()};
  return {"VAULT", error.message()};
}

SyncFailure failure_of(const SyncError& error, const SyncHost& host) {
  if (const auto* api_error = error.api_error()) return host.api_failure(*api_error);
  if (const auto* store_error = error.store_error()) return {"STORE", store_error->message()};
  return {"NOT_FOUND", "Perfil não encontrado"};
}

std::expected<store::SyncReport, SyncFailure> run_sync_engine(SyncHost& host, vault::VaultSession& session,
                                                              const store::Store& store,
                                                              const std::string& profile_id) {
  auto token = host.ensure_access_token(session);
  if (!token) return std::unexpected(token.error());
  const store::Profile profile = session.profile();
  // An empty server_url is a choice of its own; only an absent one falls back.
  const std::string address = profile.server_url ? *profile.server_url : host.account_server_url();
  auto client = host.api_client(address);
  if (!client) return std::unexpected(client.error());

  const SyncContext ctx{std::move(*client), store, std::move(*token), store::profile_tenant(profile)};
  store::SyncReport report;
  if (auto found = require_profile(store, profile_id); !found) {
    return std::unexpected(failure_of(found.error(), host));
  }
  if (auto done = run_steps(ctx, profile_id, report); !done) {
    return std::unexpected(failure_of(done.error(), host));
  }
  // Must follow the pull, which stores the organizations whose keys are loaded here. A failure
  // here leaves the profile unstamped.
  if (auto keys = vault::refresh_org_keys(store, session); !keys) {
    return std::unexpected(host.vault_failure(keys.error()));
  }
  if (auto stamped = store::mark_synced(store, profile_id); !stamped) {
    return std::unexpected(failure_of(SyncError::store(stamped.error()), host));
  }
  return report;
}

}  // namespace tessary::sync
