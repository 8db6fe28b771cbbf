#pragma once
// Server item objects turned into local rows, and the conflict a pull
// records when a pending local change was made against an older revision.

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "store/records.h"
#include "sync/sync_error.h"

namespace tessary::sync {

// The row of one server item (PascalCase object) for the profile, in state
// synced, with the server's "RevisionDate" as revision and base revision
// and its "CreationDate" as creation (`now` for a missing one), updated at
// `now`. Fails with Api Decode "item inválido: {reader text}" when the
// payload does not read and "item sem Id" without a text "Id".
[[nodiscard]] SyncResult<store::CipherRecord> parse_server_cipher(std::string_view profile_id,
                                                                  const nlohmann::json& item, std::string_view now);

// The conflict outcome for a pending local row and the server's row of the
// same item: the local row in state conflict, based on the server revision
// (the local version stays what the item shows), with the record holding
// both versions, recorded at `now`.
[[nodiscard]] std::pair<store::CipherRecord, store::ConflictRecord> conflict_outcome(const store::CipherRecord& local,
                                                                                     const store::CipherRecord& server,
                                                                                     std::string_view now);

}  // namespace tessary::sync
