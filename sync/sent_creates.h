#pragma once
// Creates whose answer may have been lost (the program was killed between
// the server's acceptance and the write of its id): each such row was marked
// with the sealed name it was sent with, and the server keeps the sealed
// texts exactly as sent, so its copy is found by that name among the
// server's items no local row knows. Decided here without writing; the push
// writes the adoptions with store::adopt_sent_creates.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/records.h"
#include "store/sync_writes.h"
#include "sync/sync_error.h"

namespace tessary::sync {

struct SentCreatesDecision {
  // Rows whose copy the server holds: replaced by it under the server's id.
  std::vector<store::AdoptedCreate> adopted;
  // Rows the server holds no copy of: sent again.
  std::unordered_set<std::string> absent;
};

// Pairs every marked row of `pending` (in their order, oldest change first)
// with the first server item of "Ciphers", in the server's order, that has
// the sealed name the row was sent with, that no local row of `local` knows
// by id and that no earlier row took. Ambiguity resolves one to one: of two
// rows sent with the same name and one copy, the older adopts it and the
// other is sent again; of two copies, the second stays a server item the
// pull brings in. An adopted row is the server's when the local row still
// holds what was sent; when the user changed it since (data, folder,
// collections, trash), it keeps the local version, pending_update against
// the server's revision, so the change goes up next. An answer without a
// "Ciphers" list is Api Decode and decides nothing.
[[nodiscard]] SyncResult<SentCreatesDecision> decide_sent_creates(
    const nlohmann::json& answer, const std::string& profile_id, const std::vector<store::CipherRecord>& pending,
    const std::unordered_map<std::string, std::string>& sent, const std::vector<store::CipherRecord>& local,
    std::string_view now);

}  // namespace tessary::sync
