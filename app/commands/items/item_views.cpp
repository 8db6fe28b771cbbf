/*
 * Writes items, folders and sync states as JSON for the interface. Each function pairs member
 * names with struct members in a constant tuple and hands it to the shared record writer, so the
 * tuple's order is the order of the output.
 */
#include "app/commands/items/item_views.h"

#include "store/models/record_writer.h"

namespace tessary::app::commands {

using store::answer_field;
using store::answer_value;
using store::placement_fields;

void write_sync_state(store::JsonWriter& writer, store::SyncState state) {
  // The state is not a struct with members, so the lambda receives the value itself and writes it
  // under the name.
  static constexpr auto kFields = std::tuple{
      answer_value("syncState", [](store::JsonWriter& w, store::SyncState value) { write_member(w, value); })};
  // Adds a member without opening an object, unlike the write_record calls below; the caller must
  // already be inside one.
  write_fields(writer, state, kFields);
}

void write_folder_view(store::JsonWriter& writer, const vault::FolderView& folder) {
  using F = vault::FolderView;
  static constexpr auto kFields =
      std::tuple{answer_field("id", &F::id), answer_field("name", &F::name), answer_field("parentId", &F::parent_id),
                 answer_field("collectionId", &F::collection_id), answer_field("syncState", &F::sync_state)};
  write_record(writer, folder, kFields);
}

std::string item_detail_to_json(const vault::ItemDetail& item) {
  using D = vault::ItemDetail;
  // Three tuples are joined so that the shared placement members land between "id" and
  // "revisionDate"; moving a part moves its members in the JSON.
  static constexpr auto kFields = std::tuple_cat(
      std::tuple{answer_field("id", &D::id)}, placement_fields<D>(),
      std::tuple{answer_field("revisionDate", &D::revisionDate), answer_field("createdAt", &D::createdAt),
                 answer_field("deletedDate", &D::deletedDate), answer_field("syncState", &D::syncState),
                 answer_field("attachmentsCount", &D::attachmentsCount), answer_field("canEdit", &D::canEdit),
                 answer_field("data", &D::data)});
  // The result holds the item's texts in clear in an ordinary string.
  std::string out;
  store::JsonWriter writer(out);
  write_record(writer, item, kFields);
  return out;
}

}  // namespace tessary::app::commands
