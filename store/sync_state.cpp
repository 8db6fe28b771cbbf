/*
 * Turns sync states into their stored text and back, through one table indexed by the enum value.
 */
#include "store/sync_state.h"

#include <array>

#include "store/models/json_writer.h"

namespace tessary::store {
namespace {

// Same order as SyncState, since the enum value is the index: a new state needs its text at the
// same position.
constexpr std::array<std::string_view, 6> kTexts{"local",          "synced",         "pending_create",
                                                 "pending_update", "pending_delete", "conflict"};

}  // namespace

std::string_view sync_state_text(SyncState state) { return kTexts[static_cast<std::size_t>(state)]; }

void write_member(JsonWriter& w, SyncState state) { w.string(sync_state_text(state)); }

SyncState parse_sync_state(std::string_view text) {
  // Starts past "local", which is also the answer when nothing matches.
  for (std::size_t i = 1; i < kTexts.size(); ++i) {
    if (text == kTexts[i]) return static_cast<SyncState>(i);
  }
  return SyncState::local;
}

}  // namespace tessary::store
