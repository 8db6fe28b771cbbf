#pragma once
// Creates whose answer may have been lost (the program was killed between
// the server's acceptance and the write of its id, or the server kept the
// create and still answered with an error): each such row, item or folder,
// was marked with the sealed name it was sent with, and the server keeps
// the sealed texts exactly as sent, so its copy is found by that name among
// the server's rows no local row knows. Decided here without writing; the
// writes are store::adopt_sent_creates and store::adopt_sent_folder_creates.
//
// A marked row deleted since (pending_delete) is looked up the same way:
// when its copy is found it takes the copy's id and stays pending_delete,
// so the deletion reaches the server's copy.

#include <cstddef>
#include <optional>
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

// The one pairing rule of items and folders: every marked row (its sent
// name, in the rows' order, oldest change first) takes the first copy of
// `copies` (the names of the server's rows no local row knows, in the
// server's order) with that name that no earlier row took. Gives, per row,
// the index of its copy, or nothing when the server holds none. Of two rows
// sent with the same name and one copy, the older adopts it and the other
// is sent again; of two copies, the second stays a server row.
[[nodiscard]] std::vector<std::optional<std::size_t>> pair_sent_creates(const std::vector<std::string>& sent_names,
                                                                        const std::vector<std::string>& copies);

struct SentCreatesDecision {
  // Rows whose copy the server holds: replaced by it under the server's id.
  std::vector<store::AdoptedCreate> adopted;
  // Rows the server holds no copy of: sent again (or, deleted since, dropped).
  std::unordered_set<std::string> absent;
};

// Pairs every marked row of `pending` (in their order) with the server's
// copy among the items of "Ciphers" that no local row of `local` knows by
// id. An adopted row is the server's when the local row still holds what
// was sent; when the user changed it since (data, folder, collections,
// trash), it keeps the local version, pending_update against the server's
// revision, so the change goes up next. An answer without a "Ciphers" list
// is Api Decode and decides nothing.
[[nodiscard]] SyncResult<SentCreatesDecision> decide_sent_creates(
    const nlohmann::json& answer, const std::string& profile_id, const std::vector<store::CipherRecord>& pending,
    const std::unordered_map<std::string, std::string>& sent, const std::vector<store::CipherRecord>& local,
    std::string_view now);

struct SentFolderCreatesDecision {
  std::vector<store::AdoptedFolderCreate> adopted;
  std::unordered_set<std::string> absent;
};

// The same for the folders of `local` (every folder of the profile) and the
// server's "Folders". An adopted folder is synced under the server's id and
// revision; renamed since, it keeps its name, pending_update. An answer
// without a "Folders" list is Api Decode.
[[nodiscard]] SyncResult<SentFolderCreatesDecision> decide_sent_folder_creates(
    const nlohmann::json& answer, const std::vector<store::FolderRecord>& local,
    const std::unordered_map<std::string, std::string>& sent, std::string_view now);

}  // namespace tessary::sync
