#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/models/json_writer.h"

namespace tessary::store {

// The outcome of one synchronisation, shown to the interface inside the
// sync status. The synchronisation engine fills it.
struct SyncReport {
  std::uint64_t pushed = 0;
  std::uint64_t pulled = 0;
  std::uint64_t removed = 0;
  std::uint64_t conflicts = 0;
  std::vector<std::string> rejected;
  std::optional<std::string> rejected_reason;
  std::vector<std::int64_t> policies;

  bool operator==(const SyncReport&) const = default;
};

// Writes the member "report" into the object the writer is building: null
// without a report, otherwise the seven keys in the order "pushed",
// "pulled", "removed", "conflicts", "rejected", "rejectedReason",
// "policies", every one always present.
void write_sync_report(const std::optional<SyncReport>& report, JsonWriter& writer);

}  // namespace tessary::store
