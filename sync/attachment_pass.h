#pragma once
// The attachment steps of a sync: waiting uploads and deletions carried to
// the server row by row, and the clean-up of cached copies whose attachment
// the server no longer lists.

#include <string>

#include "store/models/sync_report.h"
#include "sync/sync_context.h"
#include "sync/sync_error.h"

namespace tessary::sync {

// Uploads every "pending_upload" row whose item exists on the server and
// deletes every "pending_delete" one there, oldest change first. A row the
// server refuses is recorded ("rejected" for an upload; the deletion stays
// waiting) and the pass goes on; an expired session, a lost connection or a
// store failure ends it. Does nothing without the attachments table.
[[nodiscard]] SyncResult<void> sync_attachments(const SyncContext& ctx, const std::string& profile_id,
                                                store::SyncReport& report);

// Deletes every "cached" row whose item no longer lists its attachment id
// (a text "Id" in the item's attachment array). Other states are never
// touched. Does nothing without the attachments table.
[[nodiscard]] SyncResult<void> prune_cached_blobs(const SyncContext& ctx, const std::string& profile_id);

}  // namespace tessary::sync
