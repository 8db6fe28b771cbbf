#pragma once
// SyncStatus: how synchronisation of the unlocked account vault stands, as
// the interface sees it (the "sync-status" event, sync_now, the status view).

#include <cstdint>
#include <optional>
#include <string>

#include "store/models/json_writer.h"
#include "store/models/sync_report.h"

namespace tessary::app {

struct SyncStatus {
  // "idle" (initial only), "syncing", "busy", "ok", "offline",
  // "needs_login", "blocked" or "error".
  std::string state = "idle";
  std::optional<std::string> last_sync_at;
  std::optional<std::string> message;
  std::uint64_t pending = 0;
  std::uint64_t conflicts = 0;
  std::optional<store::SyncReport> report;

  bool operator==(const SyncStatus&) const = default;

  // One compact object: "state", "lastSyncAt", "message", "pending",
  // "conflicts", "report", every key always present (absent ones as null).
  void serialize(store::JsonWriter& writer) const;
  [[nodiscard]] std::string to_json() const;
};

}  // namespace tessary::app
