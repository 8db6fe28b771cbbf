/*
 * Creates, renames and deletes collections in the same sequence: read the arguments, check the
 * role against the local lists, send the request, then rewrite the local collection list under the
 * shared lock. Rename and delete reach their collection through one common lookup, while create is
 * given the organization directly. A failure before the request leaves the server untouched; a
 * store error after it rejects the command without undoing what the server accepted. The calls
 * that follow the write run once the lock is released.
 */
#include "app/commands/orgs/collection_commands.h"

#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/items/vault_list.h"
#include "app/commands/orgs/org_guard.h"
#include "app/state/app_state.h"
#include "clients/org_client.h"
#include "store/models/json_writer.h"
#include "vault/session_lists.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

constexpr std::string_view kCollectionLabel = "coleção";

std::string collection_path(const std::string& org_id, const std::string& id) {
  return fmt::format("/api/organizations/{}/collections/{}", org_id, id);
}

// The collection found locally, its organization managed by the user and
// both ids in canonical form: the checks before a rename or a deletion.
struct CollectionTarget {
  OrgContext ctx;
  std::string org_id;
  std::string id;
};

// The caller gives just the collection id; the organization comes from the stored row, so the role
// is checked on the organization that owns the collection. The lookup runs first, which means an
// unknown id answers NOT_FOUND before its form is examined. The context moves into the result, so
// the caller goes on with the same session and token.
AppResult<CollectionTarget> managed_collection(AppState& state, const std::string& id) {
  auto ctx = require_account_for_orgs(state);
  if (!ctx) return std::unexpected(ctx.error());
  auto collection = find_org_collection(*ctx, id);
  if (!collection) return std::unexpected(collection.error());
  if (auto manager = require_org_manager(*ctx, collection->organization_id, false); !manager) {
    return std::unexpected(manager.error());
  }
  auto org_id = checked_org_id(collection->organization_id);
  if (!org_id) return std::unexpected(org_id.error());
  auto checked = checked_org_id(id);
  if (!checked) return std::unexpected(checked.error());
  return CollectionTarget{std::move(*ctx), std::move(*org_id), std::move(*checked)};
}

}  // namespace

CommandAnswer collection_create(AppState* state, CommandArgs& args) {
  auto org_id = args.text("organizationId");
  if (!org_id) return reject(std::move(org_id.error()));
  auto typed = args.text("name");
  if (!typed) return reject(std::move(typed.error()));

  auto name = validate_name(*typed, kCollectionLabel);
  if (!name) return reject(name.error());
  auto ctx = require_account_for_orgs(*state);
  if (!ctx) return reject(ctx.error());
  if (auto manager = require_org_manager(*ctx, *org_id, false); !manager) return reject(manager.error());
  // Stops an id that is not a canonical UUID before it becomes part of the request path.
  if (auto checked = checked_org_id(*org_id); !checked) return reject(checked.error());

  auto sent = send_org_request(*ctx, api::Method::Post, fmt::format("/api/organizations/{}/collections", *org_id),
                               nlohmann::json{{"name", *name}});
  if (!sent) return reject(sent.error());
  auto answer = clients::read_org_json(*sent);
  if (!answer) return reject(org_api_failure(std::move(answer.error())));
  auto new_id = clients::read_org_id(*answer);
  if (!new_id) return reject(org_api_failure(std::move(new_id.error())));

  // The row is built from the id in the server's answer and the trimmed name that was sent, not
  // from the text as typed.
  const store::CollectionRecord created{ctx->profile_id, *new_id, *org_id, *name};
  {
    // The list is read again under the lock because replace_collections writes the complete list:
    // a row missing from it would be lost. The block ends before the sync, which must not run with
    // the lock held.
    auto lists = lock_org_lists();
    auto collections = ctx->store.list_collections(ctx->profile_id);
    if (!collections) return reject(AppError::from_store_error(collections.error()));
    collections->push_back(created);
    if (auto written = replace_collections(*ctx, std::move(*collections)); !written) return reject(written.error());
  }
  sync_after_org_change(*state);

  // One record goes in, and front() below relies on one view coming out.
  const auto views = vault::decrypt_collection_names(*ctx->session, {created});
  std::string out;
  store::JsonWriter writer(out);
  write_collection_json(writer, views.front());
  return out;
}

CommandAnswer collection_rename(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto typed = args.text("name");
  if (!typed) return reject(std::move(typed.error()));

  auto name = validate_name(*typed, kCollectionLabel);
  if (!name) return reject(name.error());
  auto target = managed_collection(*state, *id);
  if (!target) return reject(target.error());
  if (auto sent = send_org_request(target->ctx, api::Method::Put, collection_path(target->org_id, target->id),
                                   nlohmann::json{{"name", *name}});
      !sent) {
    return reject(sent.error());
  }
  {
    auto lists = lock_org_lists();
    auto collections = target->ctx.store.list_collections(target->ctx.profile_id);
    if (!collections) return reject(AppError::from_store_error(collections.error()));
    for (auto& collection : *collections) {
      // Compares with the id as received, the same text the lookup matched. If the row has gone
      // since then, nothing is renamed and the list is written back as read.
      if (collection.id == *id) collection.name = *name;
    }
    if (auto written = replace_collections(target->ctx, std::move(*collections)); !written) {
      return reject(written.error());
    }
  }
  state->notify_lan_peers();
  return answer_null();
}

CommandAnswer collection_delete(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));

  auto target = managed_collection(*state, *id);
  if (!target) return reject(target.error());
  if (auto sent = send_org_request(target->ctx, api::Method::Delete, collection_path(target->org_id, target->id));
      !sent) {
    return reject(sent.error());
  }
  {
    auto lists = lock_org_lists();
    auto collections = target->ctx.store.list_collections(target->ctx.profile_id);
    if (!collections) return reject(AppError::from_store_error(collections.error()));
    // Erases nothing when the row is already gone, so that case still ends in success.
    std::erase_if(*collections, [&](const store::CollectionRecord& c) { return c.id == *id; });
    if (auto written = replace_collections(target->ctx, std::move(*collections)); !written) {
      return reject(written.error());
    }
  }
  sync_after_org_change(*state);
  return answer_null();
}

}  // namespace tessary::app::commands
