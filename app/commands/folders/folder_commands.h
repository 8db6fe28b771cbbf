#pragma once
// The folder tree of the unlocked vault: create, rename and delete. On a
// vault that syncs, changes wait in the rows' sync state for the next push.

#include "app/commands/dispatcher.h"

namespace tessary::app::commands {

// name, parentId?, collectionId? -> the new folder's view.
CommandAnswer folder_create(AppState* state, CommandArgs& args);
// id, name -> null. Only the name changes.
CommandAnswer folder_rename(AppState* state, CommandArgs& args);
// id -> null. Subfolders move up to its parent; its items lose their folder.
CommandAnswer folder_delete(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
