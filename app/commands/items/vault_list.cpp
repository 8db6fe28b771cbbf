#include "app/commands/items/vault_list.h"

#include <malloc.h>

#include <utility>

#include <boost/asio/post.hpp>

#include "app/commands/items/item_views.h"
#include "app/state/app_state.h"
#include "store/cipher_summaries.h"

namespace tessary::app::commands {

void write_item_summary(store::JsonWriter& writer, const vault::ItemSummary& item) {
  writer.begin_object();
  writer.key("id");
  writer.string(item.id);
  writer.key("cipherType");
  writer.i64(item.cipherType);
  writer.key("name");
  writer.string(item.name);
  writer.key("subtitle");
  writer.opt_string(item.subtitle);
  writer.key("favorite");
  writer.boolean(item.favorite);
  writer.key("reprompt");
  writer.boolean(item.reprompt);
  writer.key("folderId");
  writer.opt_string(item.folderId);
  writer.key("organizationId");
  writer.opt_string(item.organizationId);
  writer.key("collectionIds");
  writer.begin_array();
  for (const auto& id : item.collectionIds) writer.string(id);
  writer.end_array();
  writer.key("deleted");
  writer.boolean(item.deleted);
  writer.key("hasTotp");
  writer.boolean(item.hasTotp);
  writer.key("host");
  writer.opt_string(item.host);
  write_sync_state(writer, item.syncState);
  writer.key("revisionDate");
  writer.string(item.revisionDate);
  writer.key("canEdit");
  writer.boolean(item.canEdit);
  writer.end_object();
}

void write_organization_summary(store::JsonWriter& writer, const vault::OrganizationSummary& org) {
  writer.begin_object();
  writer.key("id");
  writer.string(org.id);
  writer.key("name");
  writer.string(org.name);
  writer.key("orgType");
  writer.i64(org.orgType);
  writer.key("usable");
  writer.boolean(org.usable);
  writer.key("keyChanged");
  writer.boolean(org.keyChanged);
  writer.end_object();
}

void write_collection_json(store::JsonWriter& writer, const vault::CollectionSummary& collection) {
  writer.begin_object();
  writer.key("id");
  writer.string(collection.id);
  writer.key("organizationId");
  writer.string(collection.organization_id);
  writer.key("name");
  writer.string(collection.name);
  writer.end_object();
}

std::string vault_listing_to_json(const VaultListing& listing) {
  std::string out;
  // One block for the whole answer: a row takes about 400 bytes.
  out.reserve(256 + listing.items.size() * 448 + listing.folders.size() * 160);
  store::JsonWriter writer(out);
  writer.begin_object();
  writer.key("items");
  writer.begin_array();
  for (const auto& item : listing.items) write_item_summary(writer, item);
  writer.end_array();
  writer.key("folders");
  writer.begin_array();
  for (const auto& folder : listing.folders) write_folder_view(writer, folder);
  writer.end_array();
  writer.key("organizations");
  writer.begin_array();
  for (const auto& org : listing.organizations) write_organization_summary(writer, org);
  writer.end_array();
  writer.key("collections");
  writer.begin_array();
  for (const auto& collection : listing.collections) write_collection_json(writer, collection);
  writer.end_array();
  writer.key("pending");
  writer.u64(listing.pending);
  writer.key("conflicts");
  writer.u64(listing.conflicts);
  writer.end_object();
  return out;
}

CommandAnswer vault_list(AppState* state, CommandArgs& /*args*/) {
  auto session = state->require_session();
  if (!session) return reject(session.error());
  auto store = state->require_store();
  if (!store) return reject(store.error());
  const std::string profile_id = (*session)->profile_id();

  std::string out;
  {
    VaultListing listing;
    // One pass over the items: each row is summarised and counted as it is
    // decoded, then dropped, so the decoded vault is never held whole.
    std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
    const vault::VaultSession& unlocked = **session;
    // Only the listed columns and data members are read, and one opener
    // serves every field of every row.
    vault::ListingOpener opener(unlocked);
    auto visited = store::visit_cipher_summaries(
        *store, profile_id,
        [&](store::CipherSummaryRecord&& row) {
          SyncCoordinator::count_pending_change(counts, row.sync_state);
          if (auto summary = vault::item_summary(opener, std::move(row))) {
            listing.items.push_back(std::move(*summary));
          }
        },
        [&](std::size_t rows) { listing.items.reserve(rows); });
    if (!visited) return reject(AppError::from_store_error(visited.error()));
    auto folders = store->list_folders(profile_id);
    if (!folders) return reject(AppError::from_store_error(folders.error()));
    auto organizations = store->list_organizations(profile_id);
    if (!organizations) return reject(AppError::from_store_error(organizations.error()));
    auto collections = store->list_collections(profile_id);
    if (!collections) return reject(AppError::from_store_error(collections.error()));

    std::tie(listing.pending, listing.conflicts) = counts;
    vault::sort_summaries(listing.items);
    listing.folders = vault::decrypt_folder_names(unlocked, *folders);
    listing.organizations = vault::organization_key_states(unlocked, *organizations);
    listing.collections = vault::decrypt_collection_names(unlocked, *collections);
    out = vault_listing_to_json(listing);
  }
#if defined(__GLIBC__)
  // The listing's many small blocks are free now; their pages go back to the
  // system instead of keeping the peak resident for the rest of the session.
  // Done after the answer leaves (it takes tens of milliseconds).
  boost::asio::post(state->runtime().blocking(), [] { malloc_trim(0); });
#endif
  return out;
}

}  // namespace tessary::app::commands
