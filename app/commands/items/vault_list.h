#pragma once
// vault_list: everything the interface draws the vault from at once (item
// rows, folders, organizations with their key state, collections and the
// counts of local changes and conflicts). Reads only.

#include <string>
#include <vector>

#include "app/commands/dispatcher.h"
#include "store/models/json_writer.h"
#include "vault/session_lists.h"
#include "vault/summaries.h"

namespace tessary::app::commands {

// {"id","cipherType","name","subtitle","favorite","reprompt","folderId",
//  "organizationId","collectionIds","deleted","hasTotp","host","syncState",
//  "revisionDate","canEdit"} at the writer's position.
void write_item_summary(store::JsonWriter& writer, const vault::ItemSummary& item);
// {"id","name","orgType","usable","keyChanged"} at the writer's position.
void write_organization_summary(store::JsonWriter& writer, const vault::OrganizationSummary& org);
// {"id","organizationId","name"} at the writer's position.
void write_collection_json(store::JsonWriter& writer, const vault::CollectionSummary& collection);

struct VaultListing {
  std::vector<vault::ItemSummary> items;
  std::vector<vault::FolderView> folders;
  std::vector<vault::OrganizationSummary> organizations;
  std::vector<vault::CollectionSummary> collections;
  std::uint64_t pending = 0;
  std::uint64_t conflicts = 0;
};

// {"items","folders","organizations","collections","pending","conflicts"}.
[[nodiscard]] std::string vault_listing_to_json(const VaultListing& listing);

CommandAnswer vault_list(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
