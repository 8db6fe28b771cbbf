#pragma once
// The pull: the server's whole state (GET /api/sync) compared with the
// profile's local folders and items, written in one transaction. Pending
// local changes are never overwritten: they stay for the push, or become a
// conflict when the server's copy moved on since the change was made.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/sync_report.h"
#include "store/records.h"
#include "store/sync_writes.h"
#include "sync/sync_context.h"
#include "sync/sync_error.h"

namespace tessary::sync {

// What one pull decided, before it is written.
struct PullDecision {
  store::PullPlan plan;
  std::uint64_t pulled = 0;
  std::uint64_t removed = 0;
  std::uint64_t conflicts = 0;
  std::vector<std::int64_t> policies;  // enabled policy types, ascending, no repeats
};

// Decides a pull from the sync answer and the local rows. An answer that is
// not an object, or lacks one of the lists "Ciphers", "Folders",
// "Collections" and "/Profile/Organizations", is Api Decode and decides
// nothing: removals are only ever drawn from a complete answer. `now` is the
// time of the pull (RFC 3339 text): rows and conflicts written by it are
// stamped with it, and it stands in for a missing server date.
[[nodiscard]] SyncResult<PullDecision> decide_pull(const nlohmann::json& answer, const std::string& profile_id,
                                                   const std::vector<store::FolderRecord>& folders,
                                                   const std::vector<store::CipherRecord>& ciphers,
                                                   std::string_view now);

// Fetches, decides and applies one pull at the store clock's time; adds its
// counts to the report and replaces the report's policies. A failed request
// or write changes nothing.
[[nodiscard]] SyncResult<void> pull_changes(const SyncContext& ctx, const std::string& profile_id,
                                            store::SyncReport& report);

}  // namespace tessary::sync
