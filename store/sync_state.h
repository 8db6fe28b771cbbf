#pragma once
// SyncState: where one item or folder row stands against the account server.
// Stored in the `sync_state` columns as the text of its own name.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary::store {

template <class Out>
class BasicJsonWriter;
using JsonWriter = BasicJsonWriter<std::string>;

enum class SyncState : std::uint8_t {
  local,           // never sent to a server; every row of a vault that does not sync
  synced,          // matches the server's revision
  pending_create,  // made here, not yet known to the server
  pending_update,  // changed here since the last sync
  pending_delete,  // deleted here, waiting for the server to confirm
  conflict,        // both versions wait in `conflicts` for the user's choice
};

// "local", "synced", "pending_create", "pending_update", "pending_delete", "conflict".
[[nodiscard]] std::string_view sync_state_text(SyncState state);

// The state's text as a JSON string: a record member (store/models/record_writer.h).
void write_member(JsonWriter& w, SyncState state);

// Exact, case-sensitive match of the five non-local texts; every other text
// ("local", "", " synced", "SYNCED", ...) reads as local. Never fails.
[[nodiscard]] SyncState parse_sync_state(std::string_view text);

}  // namespace tessary::store
