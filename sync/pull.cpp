/*
 * Compares the server's full answer with the local rows and turns the differences into one plan of
 * writes. pull_changes fetches the answer, lets lost creates be adopted, reads the local rows, has
 * decide_pull build the plan and then applies it. The decision itself touches neither store nor
 * network. Items the server lists are settled by the local row's state, and local rows it does not
 * list are settled afterwards. Beside the planned writes, the plan notes the local state each was
 * decided from.
 */
#include "sync/pull.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/clock.h"
#include "store/models/json_members.h"
#include "store/models/sync_records.h"
#include "sync/engine_log.h"
#include "sync/engine_requests.h"
#include "sync/push.h"
#include "sync/revision_time.h"
#include "sync/server_cipher.h"

namespace tessary::sync {
namespace {

using store::CipherRecord;
using store::FolderRecord;
using store::SyncState;
using json = nlohmann::json;

// "local" and "conflict" do not count as pending, so a listed folder in either state takes the
// server's version.
bool is_pending(SyncState state) {
  return state == SyncState::pending_create || state == SyncState::pending_update || state == SyncState::pending_delete;
}

SyncError incomplete(std::string_view what) { return SyncError::api(incomplete_sync_answer(what)); }

// The lists the pull draws removals and replacements from; each must be there.
struct Lists {
  // The pointers lead into the sync answer and are valid only while it lives. Null marks a list
  // that is missing or not an array.
  const json* ciphers;
  const json* folders;
  const json* collections;
  const json* organizations;
  const json* policies;  // may be missing: no policy then
};

// A value of the wrong type counts as missing. Were "Folders": null read as an empty list, every
// synced folder would be removed.
const json* list_member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

SyncResult<Lists> required_lists(const json& answer) {
  if (!answer.is_object()) {
    return std::unexpected(SyncError::api(api::ApiError::decode("resposta de sincronização não é um objeto JSON")));
  }
  Lists lists{list_member(answer, "Ciphers"), list_member(answer, "Folders"), list_member(answer, "Collections"),
              nullptr, list_member(answer, "Policies")};
  // This list sits one level down. Without a usable "Profile" the pointer stays null and is
  // refused below.
  if (const auto profile = answer.find("Profile"); profile != answer.end() && profile->is_object()) {
    lists.organizations = list_member(*profile, "Organizations");
  }
  // Only a null pointer is refused. An empty array is a complete answer and lets synced rows be
  // removed.
  if (!lists.ciphers) return std::unexpected(incomplete("Ciphers"));
  if (!lists.folders) return std::unexpected(incomplete("Folders"));
  if (!lists.collections) return std::unexpected(incomplete("Collections"));
  if (!lists.organizations) return std::unexpected(incomplete("Profile.Organizations"));
  return lists;
}

std::vector<std::int64_t> enabled_policies(const json* policies) {
  std::vector<std::int64_t> types;
  if (!policies) return types;
  for (const auto& p : *policies) {
    if (!p.is_object()) continue;
    const auto enabled = p.find("Enabled");
    const auto type = p.find("Type");
    if (enabled == p.end() || !enabled->is_boolean() || !enabled->get<bool>()) continue;
    if (type == p.end() || !type->is_number_integer()) continue;
    // The JSON library holds large positive integers as unsigned. 9223372036854775808 would turn
    // negative in the conversion below, so it is skipped.
    if (type->is_number_unsigned() &&
        type->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      continue;
    }
    types.push_back(type->get<std::int64_t>());
  }
  // std::unique only drops neighbours that are equal, so sorting must come first: 5, 1, 5 becomes
  // 1, 5.
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

// --- folders ---------------------------------------------------------------

void decide_folders(const json& server_folders, const std::string& pid, const std::vector<FolderRecord>& local,
                    const std::string& now, PullDecision& out) {
  std::unordered_map<std::string, const FolderRecord*> by_id;
  for (const auto& f : local) by_id.emplace(f.id, &f);
  std::unordered_set<std::string> listed;
  for (const auto& element : server_folders) {
    if (!element.is_object()) continue;
    auto id = store::string_member(element, "Id");
    if (!id) continue;
    listed.insert(*id);
    const auto it = by_id.find(*id);
    // The waiting change stays as it is for the push; nothing about this folder enters the plan.
    if (it != by_id.end() && is_pending(it->second->sync_state)) continue;
    FolderRecord row{pid,
                     *id,
                     store::string_member(element, "Name").value_or(""),
                     store::string_member(element, "RevisionDate").value_or(now),
                     SyncState::synced,
                     store::string_member(element, "ParentId"),
                     store::string_member(element, "CollectionId")};
    // An empty value notes that there was no local row at the time of the decision, which differs
    // from a row in some state.
    out.plan.folders_seen[*id] = it != by_id.end() ? std::optional(it->second->sync_state) : std::nullopt;
    // Folders are written even when nothing changed, and they do not add to the pulled or removed
    // counts; both differ from items.
    out.plan.plan.folders.push_back(std::move(row));
  }
  for (const auto& f : local) {
    // Only a synced folder is known to have been on the server. One still waiting to be created is
    // missing there for a plain reason and must stay.
    if (f.sync_state == SyncState::synced && !listed.contains(f.id)) {
      out.plan.folders_seen[f.id] = f.sync_state;
      out.plan.plan.deleted_folder_ids.push_back(f.id);
    }
  }
}

// --- items -----------------------------------------------------------------

struct ItemPass {
  // The pass holds references to the values of decide_items and must not outlive that call.
  const std::string& pid;
  const std::unordered_set<std::string>& known_collections;
  const std::string& now;
  PullDecision& out;

  void remember(const CipherRecord* local, const std::string& id) {
    // The update time is noted beside the state because an edit can change a row and leave its
    // state the same.
    out.plan.ciphers_seen[id] =
        local ? std::optional(store::CipherSeen{local->sync_state, local->updated_at}) : std::nullopt;
  }
  void upsert(const CipherRecord* local, CipherRecord row) {
    // Has to run before the row is moved away, since it reads the row's id.
    remember(local, row.id);
    out.plan.plan.ciphers.push_back(std::move(row));
  }
  void remove(const CipherRecord& local) {
    remember(&local, local.id);
    out.plan.plan.deleted_cipher_ids.push_back(local.id);
    ++out.removed;
  }

  // The local row with only the collections still known; written when that
  // changed anything.
  CipherRecord trimmed(const CipherRecord& local, const CipherRecord* server) {
    CipherRecord p = local;
    // A collection stays if the answer lists it or the server's copy of the item names it. With
    // local A, B, C, known A and a server copy in B, only C is dropped.
    std::erase_if(p.collection_ids, [&](const std::string& c) {
      if (known_collections.contains(c)) return false;
      return !server ||
             std::find(server->collection_ids.begin(), server->collection_ids.end(), c) == server->collection_ids.end();
    });
    // The row written here keeps its pending state and its edit. Erasing keeps the order, so the
    // lists differ only when something was dropped.
    if (p.collection_ids != local.collection_ids) upsert(&local, p);
    return p;
  }

  void listed(const CipherRecord& local, CipherRecord server) {
    switch (local.sync_state) {
      case SyncState::local:
      case SyncState::synced:
        // A new deleted date or edit flag is enough to replace the row, even at the same revision.
        // When nothing differs, the row is neither written nor counted.
        if (local.revision_date == server.revision_date && local.deleted_date == server.deleted_date &&
            local.data.edit == server.data.edit) {
          return;
        }
        ++out.pulled;
        upsert(&local, std::move(server));
        return;
      case SyncState::conflict: {
        // The local edit and the conflict state stay. Only the base revision moves up to the
        // server's, and the conflict record is renewed with the server's current data. It is not
        // counted, as the conflict was there before.
        CipherRecord row = local;
        row.base_revision_date = server.revision_date;
        remember(&local, local.id);
        out.plan.plan.conflicts.push_back(store::ConflictRecord{pid, local.id, local.data, server.data, now});
        out.plan.plan.ciphers.push_back(std::move(row));
        return;
      }
      // Takes the pending states.
      default: {
        CipherRecord p = trimmed(local, &server);
        // The server's copy has not moved since the edit began, so the edit simply waits for the
        // push.
        if (revisions_match(p.base_revision_date, server.revision_date)) return;
        // Starts from the trimmed copy, not the local row, so the outcome is built without the
        // dropped collections.
        auto [row, record] = conflict_outcome(p, server, now);
        upsert(&local, std::move(row));
        out.plan.plan.conflicts.push_back(std::move(record));
        ++out.conflicts;
        return;
      }
    }
  }

  void unlisted(const CipherRecord& local) {
    switch (local.sync_state) {
      // Such a row is not expected on the server, so its absence says nothing.
      case SyncState::local: return;
      case SyncState::synced:
      // A waiting deletion has reached its goal when the server no longer lists the item, so both
      // states end in removal.
      case SyncState::pending_delete: remove(local); return;
      // Called only for its effect of queuing the trimmed row. With no server copy, the answer's
      // collection list alone decides what stays.
      case SyncState::pending_create: trimmed(local, nullptr); return;
      case SyncState::pending_update:
      case SyncState::conflict:
        // An item of an organization is not created again: the local edit is dropped with the row.
        if (local.organization_id) {
          remove(local);
          return;
        }
        // Deleted on the server while edited here: created again by the
        // next push, so the edit is kept.
        CipherRecord row = local;
        row.sync_state = SyncState::pending_create;
        // The old revision belonged to the copy that is gone; a new item has no base to compare
        // with.
        row.base_revision_date.reset();
        upsert(&local, std::move(row));
        return;
    }
  }
};

void decide_items(const json& server_items, const std::string& pid, const std::vector<CipherRecord>& local,
                  const std::unordered_set<std::string>& known_collections, const std::string& now, PullDecision& out) {
  std::unordered_map<std::string, const CipherRecord*> by_id;
  by_id.reserve(local.size());
  for (const auto& c : local) by_id.emplace(c.id, &c);
  std::unordered_set<std::string> listed;
  listed.reserve(server_items.size());
  ItemPass pass{pid, known_collections, now, out};
  for (const auto& element : server_items) {
    auto server = parse_server_cipher(pid, element, now);
    if (!server) {
      log_engine_warning("item do servidor ignorado: " + server.error().message());
      if (element.is_object()) {
        // An item that cannot be read still exists on the server. Marking its id as listed keeps
        // the local copy from being taken for deleted.
        if (auto id = store::string_member(element, "Id")) listed.insert(std::move(*id));
      }
      continue;
    }
    // The id is copied before the record is moved from below.
    listed.insert(server->id);
    const auto it = by_id.find(server->id);
    if (it == by_id.end()) {
      ++out.pulled;
      pass.upsert(nullptr, std::move(*server));
    } else {
      pass.listed(*it->second, std::move(*server));
    }
  }
  // Runs only once the whole answer has been read; earlier, items further down the list would look
  // deleted.
  for (const auto& c : local) {
    if (!listed.contains(c.id)) pass.unlisted(c);
  }
}

}  // namespace

SyncResult<PullDecision> decide_pull(const json& answer, const std::string& profile_id,
                                     const std::vector<FolderRecord>& folders, const std::vector<CipherRecord>& ciphers,
                                     std::string_view now) {
  auto lists = required_lists(answer);
  if (!lists) return std::unexpected(lists.error());
  PullDecision out;
  out.policies = enabled_policies(lists->policies);

  // Makes the list present even when it stays empty, so "no organizations" differs from "no list
  // in the plan".
  auto& organizations = out.plan.plan.organizations.emplace();
  for (const auto& element : *lists->organizations) {
    if (auto org = store::parse_sync_org(element, profile_id)) organizations.push_back(std::move(*org));
  }
  auto& collections = out.plan.plan.collections.emplace();
  std::unordered_set<std::string> known_collections;
  for (const auto& element : *lists->collections) {
    if (auto c = store::parse_sync_collection(element, profile_id)) {
      // Must be complete before the items are decided, because trimming drops collections that are
      // not in this set. The id is taken before the record is moved.
      known_collections.insert(c->id);
      collections.push_back(std::move(*c));
    }
  }
  const std::string at(now);
  decide_folders(*lists->folders, profile_id, folders, at, out);
  decide_items(*lists->ciphers, profile_id, ciphers, known_collections, at, out);
  return out;
}

SyncResult<void> pull_changes(const SyncContext& ctx, const std::string& profile_id, store::SyncReport& report) {
  auto answer = fetch_sync(ctx);
  if (!answer) return std::unexpected(SyncError::api(answer.error()));
  // A create whose answer was lost but which the server kept is adopted
  // first; otherwise its copy would come in beside the row that sent it.
  if (auto adopted = adopt_sent_creates_from(ctx, profile_id, *answer, report); !adopted) {
    return std::unexpected(adopted.error());
  }
  // The local rows are read after the adoption, which can change them; an earlier list would still
  // show adopted items as waiting to be created.
  auto folders = ctx.store.list_folders(profile_id);
  if (!folders) return std::unexpected(SyncError::store(folders.error()));
  auto ciphers = ctx.store.list_ciphers(profile_id);
  if (!ciphers) return std::unexpected(SyncError::store(ciphers.error()));
  auto decision = decide_pull(*answer, profile_id, *folders, *ciphers, store::now_rfc3339(ctx.store.clock()));
  if (!decision) return std::unexpected(decision.error());
  auto applied = store::apply_pull(ctx.store, profile_id, std::move(decision->plan));
  if (!applied) return std::unexpected(SyncError::store(applied.error()));
  // Reached only after the plan was applied, so a failed write adds none of these counts. The plan
  // has been moved from, but the counts and policies are separate members and still valid.
  report.policies = std::move(decision->policies);
  report.pulled += decision->pulled;
  report.removed += decision->removed;
  report.conflicts += decision->conflicts;
  return {};
}

}  // namespace tessary::sync
