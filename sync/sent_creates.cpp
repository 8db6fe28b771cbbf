/*
 * Works out from a sync answer which creates sent earlier reached the server; it decides and
 * writes nothing to the store. Both decide functions gather the server copies whose ids are
 * unknown locally and give their names, with the local rows, to pair_marked, which matches them by
 * name through pair_sent_creates. A paired row becomes an adoption under the server's id, and a
 * marked row without a copy goes into `absent`. Copies and names sit in parallel vectors, so one
 * index must mean the same copy in both.
 */
#include "sync/sent_creates.h"

#include <deque>
#include <tuple>
#include <utility>

#include "store/models/json_members.h"
#include "sync/engine_requests.h"
#include "sync/server_cipher.h"

namespace tessary::sync {
namespace {

using store::CipherRecord;
using store::FolderRecord;
using store::SyncState;
using json = nlohmann::json;

bool marked_state(SyncState state) { return state == SyncState::pending_create || state == SyncState::pending_delete; }

// Whether the local row still holds what its create sent (the server adds
// its own edit flag).
bool holds_what_was_sent(const CipherRecord& local, const CipherRecord& server) {
  // Levels the edit flag on a copy, then compares content and placement. Of the dates, just the
  // presence of deleted_date counts, so a new revision date is not taken for a local edit.
  store::CipherData data = local.data;
  data.edit = server.data.edit;
  return data == server.data && local.folder_id == server.folder_id &&
         local.organization_id == server.organization_id && local.collection_ids == server.collection_ids &&
         local.deleted_date.has_value() == server.deleted_date.has_value();
}

// Builds the row that takes the local one's place. Deleted since: the server's copy as
// pending_delete, so the delete goes out under the server's id. Unchanged: the server's copy.
// Edited: the local content under the server's id as pending_update, based on the server's
// revision, so the edit goes up as a change to that copy.
CipherRecord adopted_row(const CipherRecord& local, CipherRecord server) {
  if (local.sync_state == SyncState::pending_delete) {
    server.sync_state = SyncState::pending_delete;
    return server;
  }
  if (holds_what_was_sent(local, server)) return server;
  CipherRecord row = local;
  row.id = std::move(server.id);
  row.data.edit = server.data.edit;
  row.attachments = std::move(server.attachments);
  // Copied here because the next line moves the same string away.
  row.revision_date = server.revision_date;
  row.base_revision_date = std::move(server.revision_date);
  row.created_at = std::move(server.created_at);
  row.sync_state = SyncState::pending_update;
  return row;
}

const json* answer_list(const json& answer, const char* name) {
  // An empty array is a real answer, meaning no copies, and is not null. A missing or non-array
  // member is null, so callers fail instead of taking marked rows for absent and having them sent
  // again.
  if (!answer.is_object()) return nullptr;
  const auto it = answer.find(name);
  return it != answer.end() && it->is_array() ? &*it : nullptr;
}

// The marked rows of `rows` (created, or deleted since), in their order,
// paired by the one rule with the copies named `copy_names`: `adopt` gets
// each row with its copy's index, and the rest go to `absent`.
template <class Row, class Adopt>
void pair_marked(const std::vector<Row>& rows, const std::unordered_map<std::string, std::string>& sent,
                 const std::vector<std::string>& copy_names, std::unordered_set<std::string>& absent, Adopt adopt) {
  std::vector<const Row*> marked;
  std::vector<std::string> sent_names;
  for (const auto& row : rows) {
    const auto mark = sent.find(row.id);
    // Rows passed over here are neither adopted nor listed as absent.
    if (!marked_state(row.sync_state) || mark == sent.end()) continue;
    marked.push_back(&row);
    sent_names.push_back(mark->second);
  }
  const auto paired = pair_sent_creates(sent_names, copy_names);
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (paired[i]) {
      adopt(*marked[i], sent_names[i], *paired[i]);
    } else {
      absent.insert(marked[i]->id);
    }
  }
}

}  // namespace

std::vector<std::optional<std::size_t>> pair_sent_creates(const std::vector<std::string>& sent_names,
                                                          const std::vector<std::string>& copies) {
  // The keys are views into `copies`, which must stay unchanged while the map is in use. Copies of
  // one name queue in their order and are given out once: sent names A, A, B against copies A, C
  // give 0, nothing, nothing.
  std::unordered_map<std::string_view, std::deque<std::size_t>> by_name;
  for (std::size_t i = 0; i < copies.size(); ++i) by_name[copies[i]].push_back(i);
  std::vector<std::optional<std::size_t>> out;
  out.reserve(sent_names.size());
  for (const auto& name : sent_names) {
    const auto found = by_name.find(name);
    if (found == by_name.end() || found->second.empty()) {
      out.emplace_back(std::nullopt);
      continue;
    }
    out.emplace_back(found->second.front());
    found->second.pop_front();
  }
  return out;
}

SyncResult<SentCreatesDecision> decide_sent_creates(const json& answer, const std::string& profile_id,
                                                    const std::vector<CipherRecord>& pending,
                                                    const std::unordered_map<std::string, std::string>& sent,
                                                    const std::vector<CipherRecord>& local, std::string_view now) {
  const json* items = answer_list(answer, "Ciphers");
  if (!items) return std::unexpected(SyncError::api(incomplete_sync_answer("Ciphers")));
  std::unordered_set<std::string> known;
  known.reserve(local.size());
  for (const auto& row : local) known.insert(row.id);
  std::vector<CipherRecord> copies;
  std::vector<std::string> copy_names;
  for (const auto& element : *items) {
    auto server = parse_server_cipher(profile_id, element, now);
    // An item already held locally cannot be the lost copy. Without this test an older item of the
    // same name could be adopted in its place.
    if (!server || known.contains(server->id)) continue;
    copy_names.push_back(server->data.name);
    copies.push_back(std::move(*server));
  }
  SentCreatesDecision out;
  pair_marked(pending, sent, copy_names, out.absent,
              [&](const CipherRecord& row, const std::string& sent_name, std::size_t copy) {
                // Moving out of `copies` works because pair_sent_creates gives no index twice.
                out.adopted.push_back(store::AdoptedCreate{row.id, store::CipherSeen{row.sync_state, row.updated_at},
                                                           sent_name, adopted_row(row, std::move(copies[copy]))});
              });
  return out;
}

SyncResult<SentFolderCreatesDecision> decide_sent_folder_creates(
    const json& answer, const std::vector<FolderRecord>& local,
    const std::unordered_map<std::string, std::string>& sent, std::string_view now) {
  const json* folders = answer_list(answer, "Folders");
  if (!folders) return std::unexpected(SyncError::api(incomplete_sync_answer("Folders")));
  std::unordered_set<std::string> known;
  for (const auto& row : local) known.insert(row.id);
  std::vector<std::pair<std::string, std::string>> copies;  // id, revision
  std::vector<std::string> copy_names;
  for (const auto& element : *folders) {
    if (!element.is_object()) continue;
    auto id = store::string_member(element, "Id");
    if (!id || known.contains(*id)) continue;
    copy_names.push_back(store::string_member(element, "Name").value_or(""));
    copies.emplace_back(std::move(*id), store::string_member(element, "RevisionDate").value_or(std::string(now)));
  }
  SentFolderCreatesDecision out;
  pair_marked(local, sent, copy_names, out.absent,
              [&](const FolderRecord& local_row, const std::string& sent_name, std::size_t copy) {
                FolderRecord row = local_row;
                std::tie(row.id, row.revision_date) = copies[copy];
                // A folder deleted since keeps pending_delete. Otherwise the name decides: sent as
                // "Work" and still "Work" gives synced; renamed to "Home" gives pending_update, so
                // that the new name goes up.
                if (local_row.sync_state != SyncState::pending_delete) {
                  row.sync_state = local_row.name == sent_name ? SyncState::synced : SyncState::pending_update;
                }
                out.adopted.push_back(store::AdoptedFolderCreate{
                    local_row.id, store::FolderSeen{local_row.sync_state, local_row.name}, sent_name, std::move(row)});
              });
  return out;
}

}  // namespace tessary::sync
