#include "app/commands/items/item_views.h"

namespace tessary::app::commands {

void write_sync_state(store::JsonWriter& writer, store::SyncState state) {
  writer.key("syncState");
  writer.string(store::sync_state_text(state));
}

void write_folder_view(store::JsonWriter& writer, const vault::FolderView& folder) {
  writer.begin_object();
  writer.key("id");
  writer.string(folder.id);
  writer.key("name");
  writer.string(folder.name);
  writer.key("parentId");
  writer.opt_string(folder.parent_id);
  writer.key("collectionId");
  writer.opt_string(folder.collection_id);
  write_sync_state(writer, folder.sync_state);
  writer.end_object();
}

std::string item_detail_to_json(const vault::ItemDetail& item) {
  std::string out;
  store::JsonWriter writer(out);
  writer.begin_object();
  writer.key("id");
  writer.string(item.id);
  writer.key("folderId");
  writer.opt_string(item.folderId);
  writer.key("organizationId");
  writer.opt_string(item.organizationId);
  writer.key("collectionIds");
  writer.begin_array();
  for (const auto& id : item.collectionIds) writer.string(id);
  writer.end_array();
  writer.key("revisionDate");
  writer.string(item.revisionDate);
  writer.key("createdAt");
  writer.string(item.createdAt);
  writer.key("deletedDate");
  writer.opt_string(item.deletedDate);
  write_sync_state(writer, item.syncState);
  writer.key("attachmentsCount");
  writer.u64(item.attachmentsCount);
  writer.key("canEdit");
  writer.boolean(item.canEdit);
  writer.key("data");
  item.data.serialize(writer);
  writer.end_object();
  return out;
}

}  // namespace tessary::app::commands
