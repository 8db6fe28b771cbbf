#pragma once
// How items and folders reach the interface: compact JSON, every member
// always written in a fixed order, absent values as null.

#include <string>

#include "store/models/json_writer.h"
#include "store/sync_state.h"
#include "vault/item_crypto.h"
#include "vault/session_lists.h"

namespace tessary::app::commands {

// The member "syncState" with the state's text.
void write_sync_state(store::JsonWriter& writer, store::SyncState state);

// {"id","name","parentId","collectionId","syncState"} at the writer's position.
void write_folder_view(store::JsonWriter& writer, const vault::FolderView& folder);

// {"id","folderId","organizationId","collectionIds","revisionDate","createdAt",
//  "deletedDate","syncState","attachmentsCount","canEdit","data"}, the
// payload in its PascalCase form with its texts in clear.
[[nodiscard]] std::string item_detail_to_json(const vault::ItemDetail& item);

}  // namespace tessary::app::commands
