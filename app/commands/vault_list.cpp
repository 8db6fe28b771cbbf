/*
 * Answers the vault list command with one JSON object holding items, folders, organizations,
 * collections and two change counts. vault_list first reads all the rows of the session's profile
 * from the store, then uses the session to turn them into a VaultListing, and
 * vault_listing_to_json writes that out. The smaller writers each add one complete object to a
 * JsonWriter the caller has already placed, so they can be called inside an open array.
 */
#include "app/commands/vault_list.h"

#include "app/commands/item_views.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {

// The keys are spelled out by hand, so a new field of ItemSummary does not appear in the answer
// until it is added here.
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
  // Opened and closed even when the item is in no collection, which gives an empty array and not a
  // missing key.
  writer.begin_array();
  for (const auto& id : item.collectionIds) writer.string(id);
  writer.end_array();
  writer.key("deleted");
  writer.boolean(item.deleted);
  writer.key("hasTotp");
  writer.boolean(item.hasTotp);
  writer.key("host");
  writer.opt_string(item.host);
  // No key call comes before this one, unlike the other fields: the helper writes its key together
  // with the value.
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

// Arrays keep the order of the listing's vectors, so any sorting must be done before this call.
// Each begin needs its matching end, or the text is not valid JSON.
std::string vault_listing_to_json(const VaultListing& listing) {
  std::string out;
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
  // Both the session and the store are required: the rows come from the store, and the session
  // supplies the profile and is needed to decrypt them.
  auto session = state->require_session();
  if (!session) return reject(session.error());
  auto store = state->require_store();
  if (!store) return reject(store.error());
  const std::string profile_id = (*session)->profile_id();

  // All four reads come before any decryption, and one failure rejects the whole command, so the
  // caller never gets a partial list.
  auto ciphers = store->list_ciphers(profile_id);
  if (!ciphers) return reject(AppError::from_store_error(ciphers.error()));
  auto folders = store->list_folders(profile_id);
  if (!folders) return reject(AppError::from_store_error(folders.error()));
  auto organizations = store->list_organizations(profile_id);
  if (!organizations) return reject(AppError::from_store_error(organizations.error()));
  auto collections = store->list_collections(profile_id);
  if (!collections) return reject(AppError::from_store_error(collections.error()));

  VaultListing listing;
  // Counted from the rows already read: one pass over the store.
  std::tie(listing.pending, listing.conflicts) = AppState::count_pending_changes(*ciphers);
  // Takes the same rows that were counted above, so the items and the pending and conflict counts
  // describe one reading of the store.
  listing.items = vault::item_summaries(**session, *ciphers);
  // Has to follow the summaries, because it orders the finished entries and not the stored rows.
  vault::sort_summaries(listing.items);
  listing.folders = vault::decrypt_folder_names(**session, *folders);
  // Supplies the usable and keyChanged flags that write_organization_summary puts out.
  listing.organizations = vault::organization_key_states(**session, *organizations);
  listing.collections = vault::decrypt_collection_names(**session, *collections);
  return vault_listing_to_json(listing);
}

}  // namespace tessary::app::commands
