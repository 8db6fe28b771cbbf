/*
 * Sends a profile's pending folders and items to the server one row at a time and writes back what
 * came of each. push_changes builds one Pass and takes it through three steps in a fixed order:
 * look up marked creates, push folders, push items. The lookup fills the marks and absent ids that
 * marked_turn reads, and the items are listed after the folder writes, so they are read as those
 * left them. An error that ends the pass comes back as a failed result; a lesser one goes into the
 * report or sets `deferred`, which push_changes returns.
 */
#include "sync/push.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/clock.h"
#include "store/models/cipher_request.h"
#include "store/models/json_members.h"
#include "store/sync_writes.h"
#include "sync/engine_log.h"
#include "sync/engine_requests.h"
#include "sync/sent_creates.h"
#include "sync/server_cipher.h"

namespace tessary::sync {
namespace {

using api::ApiError;
using store::CipherRecord;
using store::FolderRecord;
using store::SyncState;
using Kind = ApiError::Kind;

// Bound on the walk up the parents in folder_depth. Without it a chain that loops, such as A under
// B under A, would never end.
constexpr std::size_t kMaxFolderDepth = 64;

// What one pass carries from row to row.
struct Pass {
  const SyncContext& ctx;
  const std::string& pid;
  store::SyncReport& report;
  // On the final pass nothing may be put off: errors are reported instead, and `deferred` stays
  // false.
  bool final_pass;
  bool deferred = false;
  // Marked creates as the pass found them, and those the server lacks.
  std::unordered_map<std::string, std::string> folder_marks;
  // Both maps lead from a local row id to the name recorded when the create was marked. Marks set
  // later in this pass are not added, so a first-time create is not mistaken for one left over
  // from before.
  std::unordered_map<std::string, std::string> item_marks;
  SentCreatesAbsent absent;

  // The store clock's time, for what the server's answer leaves out.
  [[nodiscard]] std::string now() const { return store::now_rfc3339(ctx.store.clock()); }

  // An ordinary error: rejected on the final pass or for a 403, else the
  // row stays as it is for the final pass.
  void defer_or_reject(const std::string& id, const ApiError& error) {
    // Callers test ends_pass first, so a lost connection does not get here. A 400 on an early pass
    // sets `deferred` and is reported if it comes again on the final pass; a 403 is reported
    // straight away.
    if (final_pass || (error.is(Kind::Status) && error.http_status() == 403)) {
      reject_change(report, id, error);
    } else {
      deferred = true;
    }
  }
};

// A refusal that shows the server made nothing of the create.
bool refused_outright(const ApiError& error) {
  // Decides whether the sent mark may be cleared. A 422 means nothing was created, so the mark
  // goes; a 503 or a dropped connection leaves that open, so the mark stays and the next pass
  // looks for a copy. Clearing it then could create the same thing twice.
  switch (error.kind()) {
    case Kind::Unauthorized:
    case Kind::Conflict:
    case Kind::NotFound: return true;
    case Kind::Status: return error.http_status() >= 400 && error.http_status() < 500;
    default: return false;
  }
}

// What the pass does with a pending row, folder or item.
enum class Turn {
  push,  // its own request (a marked create only once the server is known to lack it)
  hold,  // marked, and not known to be absent: left for a later pass
  drop,  // deleted since it was marked, and the server never kept it: removed here
};

// Chooses by mark, absent ids and state. An unmarked row, or one neither pending_create nor
// pending_delete, gets its own request. A marked id missing from `absent` is held. One found in
// `absent` is pushed when pending_create and dropped when pending_delete, as the server has
// nothing to delete.
Turn marked_turn(Pass& pass, const std::unordered_map<std::string, std::string>& marks,
                 const std::unordered_set<std::string>& absent, const std::string& id, SyncState state) {
  if (!marks.contains(id) || (state != SyncState::pending_create && state != SyncState::pending_delete)) {
    return Turn::push;
  }
  if (!absent.contains(id)) {
    // A row held on the final pass keeps its mark and state for a later sync, without asking for
    // another pass.
    if (!pass.final_pass) pass.deferred = true;
    return Turn::hold;
  }
  return state == SyncState::pending_delete ? Turn::drop : Turn::push;
}

// --- folders ---------------------------------------------------------------

std::size_t folder_depth(const FolderRecord& folder, const std::vector<FolderRecord>& all) {
  // Counts the steps up to the root: 0 for a folder with no parent, 1 for its child, 2 for the
  // child's child. A parent id that is not in `all` counts as one step and ends the walk.
  if (!folder.parent_id) return 0;
  std::optional<std::string> current = folder.parent_id;
  std::size_t count = 0;
  while (true) {
    if (count == kMaxFolderDepth) return kMaxFolderDepth;
    const auto it = std::find_if(all.begin(), all.end(), [&](const FolderRecord& f) { return f.id == *current; });
    ++count;
    if (it == all.end() || !it->parent_id) return count;
    current = it->parent_id;
  }
}

// Marks the row, sends it, swaps the local id for the server's in the store, then notes the swap
// in `id_map` for the folder's children. For a parent created in this pass, `folder.parent_id`
// must already be the server's id; push_folders sees to that.
SyncResult<void> push_folder_create(Pass& pass, const FolderRecord& folder,
                                    std::unordered_map<std::string, std::string>& id_map) {
  // Marked first, as an item create is.
  if (auto done = store::mark_folder_create_sent(pass.ctx.store, pass.pid, folder.id, folder.name); !done) {
    return std::unexpected(SyncError::store(done.error()));
  }
  auto answer = create_folder(pass.ctx, folder.name, folder.parent_id, folder.collection_id);
  if (!answer) {
    // Comes before the ends_pass test because the two overlap: Unauthorized and 429 both end the
    // pass and show that nothing was created. The other way round, the mark would stay on a row
    // that has no copy to find.
    if (refused_outright(answer.error())) {
      if (auto cleared = store::clear_folder_create_sent(pass.ctx.store, pass.pid, folder.id); !cleared) {
        return std::unexpected(SyncError::store(cleared.error()));
      }
    }
    if (ends_pass(answer.error())) return std::unexpected(SyncError::api(answer.error()));
    pass.defer_or_reject(folder.id, answer.error());
    return {};
  }
  auto server_id = store::string_member(*answer, "Id");
  // Without an id the row cannot be tied to the server's folder. The error stops the pass and the
  // mark stays, so the next pass looks the folder up by name.
  if (!server_id) return std::unexpected(SyncError::api(ApiError::decode("pasta sem Id")));
  FolderRecord row = folder;
  row.id = *server_id;
  row.revision_date = store::string_member(*answer, "RevisionDate").value_or(pass.now());
  row.sync_state = SyncState::synced;
  if (auto done = store::replace_folder_id(pass.ctx.store, pass.pid, folder.id, row); !done) {
    return std::unexpected(SyncError::store(done.error()));
  }
  id_map[folder.id] = *server_id;
  ++pass.report.pushed;
  return {};
}

SyncResult<void> push_folder_update(Pass& pass, const FolderRecord& folder) {
  auto answer = update_folder(pass.ctx, folder.id, folder.name);
  // Tested before the general error branch: a folder the server no longer has is removed locally
  // and counted as pushed, whereas failed_update turns an item in the same case back into a
  // create.
  if (!answer && answer.error().is(Kind::NotFound)) {
    if (auto done = pass.ctx.store.delete_folder(pass.pid, folder.id); !done) {
      return std::unexpected(SyncError::store(done.error()));
    }
    ++pass.report.pushed;
    return {};
  }
  if (!answer) {
    if (ends_pass(answer.error())) return std::unexpected(SyncError::api(answer.error()));
    pass.defer_or_reject(folder.id, answer.error());
    return {};
  }
  FolderRecord row = folder;
  row.revision_date = store::string_member(*answer, "RevisionDate").value_or(pass.now());
  row.sync_state = SyncState::synced;
  if (auto done = pass.ctx.store.save_folder(row); !done) return std::unexpected(SyncError::store(done.error()));
  ++pass.report.pushed;
  return {};
}

SyncResult<void> push_folder_delete(Pass& pass, const FolderRecord& folder) {
  auto answer = delete_folder(pass.ctx, folder.id);
  if (answer || answer.error().is(Kind::NotFound)) {
    if (auto done = pass.ctx.store.delete_folder(pass.pid, folder.id); !done) {
      return std::unexpected(SyncError::store(done.error()));
    }
    ++pass.report.pushed;
    return {};
  }
  if (ends_pass(answer.error())) return std::unexpected(SyncError::api(answer.error()));
  pass.defer_or_reject(folder.id, answer.error());
  return {};
}

SyncResult<void> push_folders(Pass& pass) {
  auto folders = pass.ctx.store.list_folders(pass.pid);
  if (!folders) return std::unexpected(SyncError::store(folders.error()));
  std::vector<std::pair<std::size_t, FolderRecord>> work;
  work.reserve(folders->size());
  for (const auto& f : *folders) work.emplace_back(folder_depth(f, *folders), f);
  // Parents come first because a child's create carries its parent's server id. The stable sort
  // keeps the store's order among folders of equal depth.
  std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::unordered_map<std::string, std::string> id_map;
  for (auto& [depth, folder] : work) {
    if (folder.parent_id) {
      // The rows were read before this pass created anything, so a child may still name its parent
      // by the local id. If parent "p1" has just been created as "S9", the child's parent_id
      // becomes "S9" before it is sent or saved.
      if (const auto it = id_map.find(*folder.parent_id); it != id_map.end()) folder.parent_id = it->second;
    }
    const Turn turn = marked_turn(pass, pass.folder_marks, pass.absent.folders, folder.id, folder.sync_state);
    if (turn == Turn::hold) continue;
    if (turn == Turn::drop) {
      if (auto gone = pass.ctx.store.delete_folder(pass.pid, folder.id); !gone) {
        return std::unexpected(SyncError::store(gone.error()));
      }
      continue;
    }
    SyncResult<void> done;
    // Synced and conflict rows match no case; `done` starts out as success, so the loop goes on.
    switch (folder.sync_state) {
      case SyncState::pending_create: done = push_folder_create(pass, folder, id_map); break;
      case SyncState::pending_update: done = push_folder_update(pass, folder); break;
      case SyncState::pending_delete: done = push_folder_delete(pass, folder); break;
      default: break;
    }
    if (!done) return done;
  }
  return {};
}

// --- items -----------------------------------------------------------------

nlohmann::json item_body(const CipherRecord& row) {
  // The trash state is not part of the body, which is why follow_trash_state makes a separate
  // request for it.
  return store::cipher_request_json(row.data, row.folder_id, row.organization_id, row.collection_ids);
}

// Moves the server's copy into or out of the trash after an accepted
// change. A refusal is reported under the server id; the row is kept.
SyncResult<void> follow_trash_state(Pass& pass, const CipherRecord& local, CipherRecord& server) {
  // Works on `server`, the row about to be saved. If the move is accepted it takes the local
  // deleted_date; if refused it keeps its own, so the saved row shows what the server holds. When
  // a create succeeds but the trash move gets a 400, the server id goes into `rejected` and the
  // create still counts in `pushed`.
  const bool deleted = local.deleted_date.has_value();
  auto moved = set_cipher_deleted(pass.ctx, server.id, deleted);
  if (moved) {
    server.deleted_date = local.deleted_date;
    return {};
  }
  if (ends_pass(moved.error())) return std::unexpected(SyncError::api(moved.error()));
  reject_change(pass.report, server.id, moved.error());
  return {};
}

SyncResult<void> push_item_create(Pass& pass, const CipherRecord& local) {
  // Marked first: a kill after the server took it leaves the mark, and the
  // next push finds the server's copy instead of sending a second one.
  if (auto marked = store::mark_create_sent(pass.ctx.store, pass.pid, local.id, local.data.name); !marked) {
    return std::unexpected(SyncError::store(marked.error()));
  }
  auto answer = create_cipher(pass.ctx, item_body(local));
  if (!answer) {
    if (refused_outright(answer.error())) {
      if (auto cleared = store::clear_create_sent(pass.ctx.store, pass.pid, local.id); !cleared) {
        return std::unexpected(SyncError::store(cleared.error()));
      }
    }
    if (ends_pass(answer.error())) return std::unexpected(SyncError::api(answer.error()));
    pass.defer_or_reject(local.id, answer.error());
    return {};
  }
  auto server = parse_server_cipher(pass.pid, *answer, pass.now());
  if (!server) return std::unexpected(server.error());
  // If this second request ends the pass, the local row has not been replaced yet: it stays
  // pending_create with its mark, and the next pass can adopt the server's copy through the
  // lookup.
  if (local.deleted_date) {
    if (auto done = follow_trash_state(pass, local, *server); !done) return done;
  }
  if (auto done = store::replace_cipher_id(pass.ctx.store, pass.pid, local.id, *server); !done) {
    return std::unexpected(SyncError::store(done.error()));
  }
  ++pass.report.pushed;
  return {};
}

// Settles a refused update as a conflict that holds both sides. When the error brings no server
// copy, the local data fills that side too and the base revision is left as it was.
SyncResult<void> record_push_conflict(Pass& pass, const CipherRecord& local, const ApiError& error) {
  store::CipherData server_data = local.data;
  std::optional<std::string> server_revision;
  if (error.server()) {
    auto read = store::CipherData::from_value(*error.server());
    if (!read) return std::unexpected(SyncError::api(ApiError::decode(read.error().message())));
    server_data = std::move(*read);
    server_revision = store::string_member(*error.server(), "RevisionDate");
  }
  CipherRecord row = local;
  row.sync_state = SyncState::conflict;
  // push_item_update sends base_revision_date along, so a later update with this base is made
  // against the version recorded in the conflict, not the one the server has just refused.
  if (server_revision) row.base_revision_date = server_revision;
  store::ConflictRecord record{pass.pid, local.id, local.data, std::move(server_data), pass.now()};
  // Written without the last-sync stamp: only a sync that succeeds sets it.
  if (auto done = store::record_conflict(pass.ctx.store, pass.pid, row, record); !done) {
    return std::unexpected(SyncError::store(done.error()));
  }
  ++pass.report.conflicts;
  return {};
}

SyncResult<void> save(Pass& pass, const CipherRecord& row) {
  if (auto done = pass.ctx.store.save_cipher(row); !done) return std::unexpected(SyncError::store(done.error()));
  return {};
}

// An update the server did not accept (neither pass-ending nor a conflict).
SyncResult<void> failed_update(Pass& pass, const CipherRecord& local, const ApiError& error) {
  // For a trashed row the trash move is tried by itself after the update failed. If it succeeds,
  // the row is settled as synced; if not, its own error is dropped and the branches below go by
  // the first one.
  if (local.deleted_date && set_cipher_deleted(pass.ctx, local.id, true)) {
    CipherRecord row = local;
    row.sync_state = SyncState::synced;
    row.revision_date.clear();
    if (auto done = save(pass, row); !done) return done;
    ++pass.report.pushed;
    return {};
  }
  if (error.is(Kind::NotFound)) {
    // The server no longer has the item: it is created again, so the edit
    // survives instead of being dropped by the next pull.
    CipherRecord row = local;
    row.sync_state = SyncState::pending_create;
    row.base_revision_date.reset();
    if (auto done = save(pass, row); !done) return done;
    // The next pass sends the create. On the final pass the row stays pending_create until a later
    // sync.
    if (!pass.final_pass) pass.deferred = true;
    return {};
  }
  // NotFound was dealt with above and does not get here. A 403 comes here at once, a 400 on the
  // final pass. The row keeps the local edit, but push_items has no case for the conflict state,
  // so the edit is not sent again as it stands.
  if (pass.final_pass || (error.is(Kind::Status) && error.http_status() == 403)) {
    reject_change(pass.report, local.id, error);
    CipherRecord row = local;
    row.sync_state = SyncState::conflict;
    row.base_revision_date.reset();
    return save(pass, row);
  }
  pass.deferred = true;
  return {};
}

SyncResult<void> push_item_update(Pass& pass, const CipherRecord& local) {
  auto answer = update_cipher(pass.ctx, local.id, item_body(local), local.base_revision_date);
  if (!answer) {
    const ApiError& error = answer.error();
    // Pass-ending errors leave the row untouched and a Conflict records both versions. What
    // remains goes to failed_update, which relies on those two being ruled out.
    if (ends_pass(error)) return std::unexpected(SyncError::api(error));
    if (error.is(Kind::Conflict)) return record_push_conflict(pass, local, error);
    return failed_update(pass, local, error);
  }
  auto server = parse_server_cipher(pass.pid, *answer, pass.now());
  if (!server) return std::unexpected(server.error());
  // Works both ways: an item restored locally but still trashed on the server is taken out of the
  // trash there. When the states agree, no second request is made.
  if (server->deleted_date.has_value() != local.deleted_date.has_value()) {
    if (auto done = follow_trash_state(pass, local, *server); !done) return done;
  }
  if (auto done = save(pass, *server); !done) return done;
  ++pass.report.pushed;
  return {};
}

// A refusal that may pass by itself: the delete is tried again later
// instead of being undone.
bool transient_refusal(const ApiError& error) { return error.is(Kind::Status) && error.http_status() == 500; }

SyncResult<void> push_item_delete(Pass& pass, const CipherRecord& local) {
  auto answer = delete_cipher(pass.ctx, local.id);
  if (answer || answer.error().is(Kind::NotFound)) {
    if (auto done = pass.ctx.store.delete_cipher(pass.pid, local.id); !done) {
      return std::unexpected(SyncError::store(done.error()));
    }
    ++pass.report.pushed;
    return {};
  }
  const ApiError& error = answer.error();
  if (ends_pass(error)) return std::unexpected(SyncError::api(error));
  // By now a 404 has counted as done and a 429 or 502 has ended the pass. A 500 is kept for
  // another try, while a 400, 403 or 501 falls through and undoes the delete.
  if (transient_refusal(error)) {
    // Still pending_delete; on the final pass it is reported but kept.
    if (pass.final_pass) {
      reject_change(pass.report, local.id, error);
    } else {
      pass.deferred = true;
    }
    return {};
  }
  reject_change(pass.report, local.id, error);
  CipherRecord row = local;
  row.sync_state = SyncState::synced;
  row.revision_date.clear();
  return save(pass, row);
}

// The marked creates looked up on the server before anything is sent: the
// copies found replace their rows, and the rows the server holds no copy of
// are the ones sent again. Without an answer nothing is known absent, and
// no marked row is sent by this pass.
SyncResult<void> look_up_sent_creates(Pass& pass) {
  auto folder_marks = store::list_sent_folder_creates(pass.ctx.store, pass.pid);
  if (!folder_marks) return std::unexpected(SyncError::store(folder_marks.error()));
  auto item_marks = store::list_sent_creates(pass.ctx.store, pass.pid);
  if (!item_marks) return std::unexpected(SyncError::store(item_marks.error()));
  // Stored before the request is made: if it fails, marked_turn still needs the marks to hold
  // those rows back.
  pass.folder_marks = std::move(*folder_marks);
  pass.item_marks = std::move(*item_marks);
  if (pass.folder_marks.empty() && pass.item_marks.empty()) return {};
  auto answer = fetch_sync(pass.ctx);
  SyncResult<SentCreatesAbsent> absent = answer ? adopt_sent_creates_from(pass.ctx, pass.pid, *answer, pass.report)
                                                : std::unexpected(SyncError::api(answer.error()));
  if (absent) {
    // Adopted rows now carry the server's id, match no mark and take the ordinary path. A row that
    // was paired but not replaced in the store still has its mark and is not in `absent`, so
    // marked_turn holds it.
    pass.absent = std::move(*absent);
    return {};
  }
  const ApiError* error = absent.error().api_error();
  if (!error || ends_pass(*error)) return std::unexpected(absent.error());
  std::vector<std::string> ids;
  for (const auto* marks : {&pass.folder_marks, &pass.item_marks}) {
    for (const auto& [id, name] : *marks) ids.push_back(id);
  }
  // The maps have no fixed order; sorting gives the ids in the report a stable one.
  std::sort(ids.begin(), ids.end());
  for (const auto& id : ids) pass.defer_or_reject(id, *error);
  return {};
}

SyncResult<void> push_items(Pass& pass) {
  auto rows = pass.ctx.store.list_pending_ciphers(pass.pid);
  if (!rows) return std::unexpected(SyncError::store(rows.error()));
  for (const auto& row : *rows) {
    const Turn turn = marked_turn(pass, pass.item_marks, pass.absent.items, row.id, row.sync_state);
    if (turn == Turn::hold) continue;
    if (turn == Turn::drop) {
      if (auto gone = pass.ctx.store.delete_cipher(pass.pid, row.id); !gone) {
        return std::unexpected(SyncError::store(gone.error()));
      }
      continue;
    }
    SyncResult<void> done;
    switch (row.sync_state) {
      case SyncState::pending_create: done = push_item_create(pass, row); break;
      case SyncState::pending_update: done = push_item_update(pass, row); break;
      case SyncState::pending_delete: done = push_item_delete(pass, row); break;
      default: break;
    }
    if (!done) return done;
  }
  return {};
}

// Each adopted row is a create the server took; one deleted since is
// counted when its deletion goes up.
template <class Adopted>
void count_adopted(const std::vector<Adopted>& decided, const std::vector<std::string>& replaced,
                   store::SyncReport& report) {
  // `decided` is what the store was asked to adopt, `replaced` the local ids it gave back; a row
  // missing from the second is not counted.
  for (const auto& a : decided) {
    const bool done = std::find(replaced.begin(), replaced.end(), a.local_id) != replaced.end();
    if (done && a.row.sync_state != SyncState::pending_delete) ++report.pushed;
  }
}

}  // namespace

// A 500 or 501 stays a matter of the one row and the pass goes on; a 429, 502 or 503 ends it.
bool ends_pass(const ApiError& error) {
  switch (error.kind()) {
    case Kind::Unauthorized:
    case Kind::Network: return true;
    case Kind::Status: return error.http_status() == 429 || error.http_status() > 501;
    default: return false;
  }
}

void reject_change(store::SyncReport& report, const std::string& id, const ApiError& error) {
  const std::string text = error.message();
  log_engine_info("servidor recusou a alteração de " + id + ": " + text);
  report.rejected.push_back(id);
  if (!report.rejected_reason) report.rejected_reason = text;
}

SyncResult<SentCreatesAbsent> adopt_sent_creates_from(const SyncContext& ctx, const std::string& profile_id,
                                                      const nlohmann::json& answer, store::SyncReport& report) {
  const std::string now = store::now_rfc3339(ctx.store.clock());
  SentCreatesAbsent out;
  auto folder_marks = store::list_sent_folder_creates(ctx.store, profile_id);
  if (!folder_marks) return std::unexpected(SyncError::store(folder_marks.error()));
  if (!folder_marks->empty()) {
    auto folders = ctx.store.list_folders(profile_id);
    if (!folders) return std::unexpected(SyncError::store(folders.error()));
    auto decision = decide_sent_folder_creates(answer, *folders, *folder_marks, now);
    if (!decision) return std::unexpected(decision.error());
    auto adopted = store::adopt_sent_folder_creates(ctx.store, profile_id, decision->adopted);
    if (!adopted) return std::unexpected(SyncError::store(adopted.error()));
    count_adopted(decision->adopted, *adopted, report);
    out.folders = std::move(decision->absent);
  }
  auto item_marks = store::list_sent_creates(ctx.store, profile_id);
  if (!item_marks) return std::unexpected(SyncError::store(item_marks.error()));
  if (!item_marks->empty()) {
    auto pending = ctx.store.list_pending_ciphers(profile_id);
    if (!pending) return std::unexpected(SyncError::store(pending.error()));
    // The pending rows are the candidates; the full list is needed as well, to tell server items
    // already held locally from new copies.
    auto local = ctx.store.list_ciphers(profile_id);
    if (!local) return std::unexpected(SyncError::store(local.error()));
    auto decision = decide_sent_creates(answer, profile_id, *pending, *item_marks, *local, now);
    // Folder adoptions are already written by now, and an error here does not take them back.
    if (!decision) return std::unexpected(decision.error());
    auto adopted = store::adopt_sent_creates(ctx.store, profile_id, decision->adopted);
    if (!adopted) return std::unexpected(SyncError::store(adopted.error()));
    count_adopted(decision->adopted, *adopted, report);
    out.items = std::move(decision->absent);
  }
  return out;
}

SyncResult<bool> push_changes(const SyncContext& ctx, const std::string& profile_id, store::SyncReport& report,
                              bool final_pass) {
  // The initialisers go by position, so they must follow the order of Pass's fields.
  Pass pass{ctx, profile_id, report, final_pass, false, {}, {}, {}};
  if (auto done = look_up_sent_creates(pass); !done) return std::unexpected(done.error());
  if (auto done = push_folders(pass); !done) return std::unexpected(done.error());
  if (auto done = push_items(pass); !done) return std::unexpected(done.error());
  return pass.deferred;
}

}  // namespace tessary::sync
