#pragma once
// The push: pending local folders (parents before children) and items
// (oldest change first) sent to the account server, and what the server
// made of each written back. One request and one store write at a time.
// A folder or item create is marked on its row before it is sent; when a
// mark outlived its answer (a kill, or an error after the server kept it),
// the pass first looks for the server's copy (sync/sent_creates.h) and
// adopts it, sending again only what the server does not hold.

#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "store/models/sync_report.h"
#include "sync/sync_context.h"
#include "sync/sync_error.h"

namespace tessary::sync {

// Errors that concern the session, the connection or the server as a whole
// and end the pass (and the sync): Unauthorized, Network, Status 429 and
// Status above 501.
[[nodiscard]] bool ends_pass(const api::ApiError& error);

// Records one refused change: an info line, the id appended to `rejected`,
// and the error's text as `rejectedReason` unless one is already set.
void reject_change(store::SyncReport& report, const std::string& id, const api::ApiError& error);

// The marked creates a sync answer shows the server lacks.
struct SentCreatesAbsent {
  std::unordered_set<std::string> folders;
  std::unordered_set<std::string> items;
};

// Adopts from `answer` (the server's whole state) its copies of the marked
// creates, folders first so that the items of an adopted folder follow it,
// each counted in `pushed`. The pull calls it before deciding, so that a
// copy the server kept is never brought in beside the row that sent it.
[[nodiscard]] SyncResult<SentCreatesAbsent> adopt_sent_creates_from(const SyncContext& ctx,
                                                                    const std::string& profile_id,
                                                                    const nlohmann::json& answer,
                                                                    store::SyncReport& report);

// One pass. Gives true when a change was left pending for a later attempt
// (the final pass never leaves one and so always gives false).
[[nodiscard]] SyncResult<bool> push_changes(const SyncContext& ctx, const std::string& profile_id,
                                            store::SyncReport& report, bool final_pass);

}  // namespace tessary::sync
