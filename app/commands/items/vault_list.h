#pragma once
// vault_list: everything the interface draws the vault from at once (item
// rows, folders, organizations with their key state, collections and the
// counts of local changes and conflicts). Reads only.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/dispatcher.h"
#include "store/models/json_writer.h"
#include "vault/name_order.h"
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

// The item rows of a listing as answer text: each row is written as it is
// read, into one buffer, and only the rows' places are put in name order, so
// no row is held as a summary nor moved to be sorted.
class ListedItems {
 public:
  ListedItems() : writer_(text_) {}
  ListedItems(const ListedItems&) = delete;
  ListedItems& operator=(const ListedItems&) = delete;

  void reserve(std::size_t rows);
  void add(const vault::ItemSummary& item);
  // The array of the rows, ordered as sort_summaries orders them.
  void write_sorted(std::string& out);
  // The length of what write_sorted writes: the rows, their separators and brackets.
  [[nodiscard]] std::size_t array_size() const { return text_.size() + spans_.size() + 2; }

 private:
  std::string text_;
  store::JsonWriter writer_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // start and length in text_
  vault::NameOrder order_;
};

struct VaultListing {
  ListedItems items;
  std::vector<vault::FolderView> folders;
  std::vector<vault::OrganizationSummary> organizations;
  std::vector<vault::CollectionSummary> collections;
  std::uint64_t pending = 0;
  std::uint64_t conflicts = 0;
};

// {"items","folders","organizations","collections","pending","conflicts"}.
// Puts the items in order: once per listing.
[[nodiscard]] std::string vault_listing_to_json(VaultListing& listing);

CommandAnswer vault_list(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
