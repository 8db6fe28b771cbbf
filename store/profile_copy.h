#pragma once
// Copying one vault profile into another database, as a storage move does.
// Everything lands in one transaction of the destination: a copy cut short
// (a kill, a crash, a dropped connection) leaves nothing of the vault there,
// so the destination never holds a part that would open as the vault, and
// the next copy starts afresh.

#include <string>

#include "store/store.h"

namespace tessary::store {

// Copies the profile with its folders, items (trashed ones too),
// organizations, collections, conflicts, key pins and attachment blobs from
// `source` into `target`, every row as the source holds it (sync states,
// revision dates, the marks of creates sent, last_sync_at). The source is only read. Key pins go only
// where the target has their table and blobs only where it has attachments;
// a blob gone from the source since its list was read is skipped. Blob bytes
// land in the target's rows: a file written beside the database would
// outlive a rollback. Lists are read whole first; blobs one at a time, each
// held only while it is written.
//   Config "cofre não encontrado"                  the source lacks the profile
//   Config "o banco de destino já tem este cofre"  the target has it already
//   Db     any read or write failure (nothing then stays in the target)
[[nodiscard]] StoreResult<void> copy_whole_profile(const Store& source, const Store& target,
                                                   const std::string& profile_id);

}  // namespace tessary::store
