#include "sync/sent_creates.h"

#include <deque>
#include <utility>

#include "sync/engine_requests.h"
#include "sync/server_cipher.h"

namespace tessary::sync {
namespace {

using store::CipherRecord;
using store::SyncState;
using json = nlohmann::json;

// Whether the local row still holds what its create sent (the server adds
// its own edit flag).
bool holds_what_was_sent(const CipherRecord& local, const CipherRecord& server) {
  store::CipherData data = local.data;
  data.edit = server.data.edit;
  return data == server.data && local.folder_id == server.folder_id &&
         local.organization_id == server.organization_id && local.collection_ids == server.collection_ids &&
         local.deleted_date.has_value() == server.deleted_date.has_value();
}

CipherRecord adopted_row(const CipherRecord& local, CipherRecord server) {
  if (holds_what_was_sent(local, server)) return server;
  CipherRecord row = local;
  row.id = std::move(server.id);
  row.data.edit = server.data.edit;
  row.attachments = std::move(server.attachments);
  row.revision_date = server.revision_date;
  row.base_revision_date = std::move(server.revision_date);
  row.created_at = std::move(server.created_at);
  row.sync_state = SyncState::pending_update;
  return row;
}

// The server's items no local row knows, by sealed name, in the server's order.
std::unordered_map<std::string, std::deque<CipherRecord>> unknown_by_name(const json& items, const std::string& pid,
                                                                          const std::vector<CipherRecord>& local,
                                                                          std::string_view now) {
  std::unordered_set<std::string> known;
  known.reserve(local.size());
  for (const auto& row : local) known.insert(row.id);
  std::unordered_map<std::string, std::deque<CipherRecord>> out;
  for (const auto& element : items) {
    auto server = parse_server_cipher(pid, element, now);
    if (!server || known.contains(server->id)) continue;
    out[server->data.name].push_back(std::move(*server));
  }
  return out;
}

}  // namespace

SyncResult<SentCreatesDecision> decide_sent_creates(const json& answer, const std::string& profile_id,
                                                    const std::vector<CipherRecord>& pending,
                                                    const std::unordered_map<std::string, std::string>& sent,
                                                    const std::vector<CipherRecord>& local, std::string_view now) {
  const auto items = answer.is_object() ? answer.find("Ciphers") : answer.end();
  if (!answer.is_object() || items == answer.end() || !items->is_array()) {
    return std::unexpected(SyncError::api(incomplete_sync_answer("Ciphers")));
  }
  auto copies = unknown_by_name(*items, profile_id, local, now);
  SentCreatesDecision out;
  for (const auto& row : pending) {
    const auto mark = sent.find(row.id);
    if (row.sync_state != SyncState::pending_create || mark == sent.end()) continue;
    auto found = copies.find(mark->second);
    if (found == copies.end() || found->second.empty()) {
      out.absent.insert(row.id);
      continue;
    }
    out.adopted.push_back(store::AdoptedCreate{row.id, store::CipherSeen{row.sync_state, row.updated_at}, mark->second,
                                               adopted_row(row, std::move(found->second.front()))});
    found->second.pop_front();
  }
  return out;
}

}  // namespace tessary::sync
