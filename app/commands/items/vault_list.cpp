#include "app/commands/items/vault_list.h"

#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/steady_timer.hpp>

#include "app/commands/items/item_views.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/platform/free_memory.h"
#include "app/state/app_state.h"
#include "store/cipher_summaries.h"
#include "store/models/record_writer.h"

namespace tessary::app::commands {

namespace {
// Well past the sending of an answer of several megabytes.
constexpr std::chrono::milliseconds kTrimDelay{100};
}  // namespace

void write_item_summary(store::JsonWriter& writer, const vault::ItemSummary& item) {
  using S = vault::ItemSummary;
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{answer_field("id", &S::id), answer_field("cipherType", &S::cipherType),
                                answer_field("name", &S::name), answer_field("subtitle", &S::subtitle),
                                answer_field("favorite", &S::favorite), answer_field("reprompt", &S::reprompt)},
                     placement_fields<S>(),
                     std::tuple{answer_field("deleted", &S::deleted), answer_field("hasTotp", &S::hasTotp),
                                answer_field("host", &S::host), answer_field("syncState", &S::syncState),
                                answer_field("revisionDate", &S::revisionDate), answer_field("canEdit", &S::canEdit)});
  write_record(writer, item, kFields);
}

void ListedItems::reserve(std::size_t rows) {
  // A row takes about 400 bytes.
  text_.reserve(rows * 448);
  spans_.reserve(rows);
  order_.reserve(rows);
}

void ListedItems::add(const vault::ItemSummary& item) {
  const std::size_t start = text_.size();
  write_item_summary(writer_, item);
  spans_.emplace_back(start, text_.size() - start);
  order_.add(item.name);
}

void ListedItems::write_sorted(std::string& out) {
  out.push_back('[');
  bool first = true;
  for (const auto position : order_.positions()) {
    if (!first) out.push_back(',');
    first = false;
    const auto [start, length] = spans_[position];
    out.append(text_, start, length);
  }
  out.push_back(']');
}

void write_organization_summary(store::JsonWriter& writer, const vault::OrganizationSummary& org) {
  using O = vault::OrganizationSummary;
  static constexpr auto kFields =
      std::tuple{answer_field("id", &O::id), answer_field("name", &O::name), answer_field("orgType", &O::orgType),
                 answer_field("usable", &O::usable), answer_field("keyChanged", &O::keyChanged)};
  write_record(writer, org, kFields);
}

void write_collection_json(store::JsonWriter& writer, const vault::CollectionSummary& collection) {
  using C = vault::CollectionSummary;
  static constexpr auto kFields = std::tuple{
      answer_field("id", &C::id), answer_field("organizationId", &C::organization_id), answer_field("name", &C::name)};
  write_record(writer, collection, kFields);
}

std::string vault_listing_to_json(VaultListing& listing) {
  using L = VaultListing;
  static constexpr auto kRest =
      std::tuple{answer_each("folders", &L::folders, write_folder_view),
                 answer_each("organizations", &L::organizations, write_organization_summary),
                 answer_each("collections", &L::collections, write_collection_json),
                 answer_field("pending", &L::pending), answer_field("conflicts", &L::conflicts)};
  std::string out;
  // One block for the whole answer: grown once past the rows, it would copy
  // them all again. A folder, organization or collection takes well under
  // 256 bytes.
  const std::size_t others = listing.folders.size() + listing.organizations.size() + listing.collections.size();
  out.reserve(128 + listing.items.array_size() + 256 * others);
  out.append(R"({"items":)");
  listing.items.write_sorted(out);
  store::JsonWriter writer(out);
  writer.continue_object();
  write_fields(writer, listing, kRest);
  writer.end_object();
  return out;
}

CommandAnswer vault_list(AppState* state, CommandArgs& /*args*/) {
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  const std::string profile_id = v->session->profile_id();

  std::string out;
  {
    VaultListing listing;
    // One pass over the items: each row is summarised, counted and written
    // as it is decoded, then dropped, so the decoded vault is never held whole.
    std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
    const vault::VaultSession& unlocked = *v->session;
    // Only the listed columns and data members are read, one opener serves
    // every field of every row, and every row is read into one record and
    // one summary.
    vault::ListingOpener opener(unlocked);
    vault::ItemSummary summary;
    auto visited = store::visit_cipher_summaries(
        v->store, profile_id,
        [&](const store::CipherSummaryRecord& row) {
          SyncCoordinator::count_pending_change(counts, row.sync_state);
          if (vault::read_item_summary(opener, row, summary)) listing.items.add(summary);
        },
        [&](std::size_t rows) { listing.items.reserve(rows); });
    if (!visited) return reject(AppError::from_store_error(visited.error()));
    auto folders = v->store.list_folders(profile_id);
    if (!folders) return reject(AppError::from_store_error(folders.error()));
    auto organizations = v->store.list_organizations(profile_id);
    if (!organizations) return reject(AppError::from_store_error(organizations.error()));
    auto collections = v->store.list_collections(profile_id);
    if (!collections) return reject(AppError::from_store_error(collections.error()));

    std::tie(listing.pending, listing.conflicts) = counts;
    listing.folders = vault::decrypt_folder_names(unlocked, *folders);
    listing.organizations = vault::organization_key_states(unlocked, *organizations);
    listing.collections = vault::decrypt_collection_names(unlocked, *collections);
    out = vault_listing_to_json(listing);
  }
  // The listing's blocks are free now; their pages go back to the system
  // once the answer has left. The trim holds the heap's lock while it walks
  // it, and on a busy machine the core the answer is sent from: started at
  // once, it would run before the answer is out.
  auto trim = std::make_shared<boost::asio::steady_timer>(state->runtime().blocking(), kTrimDelay);
  trim->async_wait([trim](const boost::system::error_code& ec) {
    if (!ec) platform::return_free_memory();
  });
  return out;
}

}  // namespace tessary::app::commands
