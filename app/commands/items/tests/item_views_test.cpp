/*
 * Pins the JSON that the item and folder writers produce. plain_item gives a detail with few
 * members set, which the first test compares as text and the second fills up and compares after
 * parsing. Folder views and sync states go through written, which hands a writer to a lambda and
 * gives back the text.
 */
#include "app/commands/items/item_views.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/written_json.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using testing::written;

vault::ItemDetail plain_item() {
  // Members not set here keep the defaults of ItemDetail, which the first test's text thereby pins
  // too, such as canEdit true and syncState local. The quotes in the name make the writer escape.
  vault::ItemDetail item;
  item.id = "i1";
  item.revisionDate = "2024-05-01T10:00:00Z";
  item.createdAt = "2024-04-01T10:00:00Z";
  item.data.type = 2;
  item.data.name = std::string_view("Nota \"x\"");
  return item;
}

TEST(ItemViews, DetailOfAPersonalItemWithoutFolder) {
  // A text comparison fixes the member order as well. Absent dates and ids are written as null,
  // while the unset Login and Edit parts of data are left out.
  EXPECT_EQ(item_detail_to_json(plain_item()),
            R"({"id":"i1","folderId":null,"organizationId":null,"collectionIds":[],)"
            R"("revisionDate":"2024-05-01T10:00:00Z","createdAt":"2024-04-01T10:00:00Z","deletedDate":null,)"
            R"("syncState":"local","attachmentsCount":0,"canEdit":true,)"
            R"("data":{"Type":2,"Name":"Nota \"x\"","Notes":null,"Favorite":false,"Reprompt":0,"Fields":[],)"
            R"("PasswordHistory":[]}})");
}

TEST(ItemViews, DetailOfASharedTrashedReadOnlyItem) {
  vault::ItemDetail item = plain_item();
  item.folderId = "f";
  item.organizationId = "o";
  item.collectionIds = {"c1", "c2"};
  item.deletedDate = "2024-06-01T00:00:00Z";
  item.syncState = store::SyncState::pending_update;
  item.attachmentsCount = 3;
  item.canEdit = false;
  // canEdit and data.edit are separate values and come out under separate keys, so both are set.
  item.data.edit = false;
  const json detail = json::parse(item_detail_to_json(item));
  EXPECT_EQ(detail["folderId"], "f");
  EXPECT_EQ(detail["collectionIds"], json::parse(R"(["c1","c2"])"));
  EXPECT_EQ(detail["deletedDate"], "2024-06-01T00:00:00Z");
  EXPECT_EQ(detail["syncState"], "pending_update");
  EXPECT_EQ(detail["attachmentsCount"], 3);
  EXPECT_EQ(detail["canEdit"], false);
  EXPECT_EQ(detail["data"]["Edit"], false);
}

TEST(ItemViews, FolderAndEveryStateText) {
  vault::FolderView top{"f1", "Pessoal", std::nullopt, std::nullopt, store::SyncState::synced};
  EXPECT_EQ(written([&](auto& w) { write_folder_view(w, top); }),
            R"({"id":"f1","name":"Pessoal","parentId":null,"collectionId":null,"syncState":"synced"})");
  vault::FolderView nested{"f2", "Sub", "f1", "c", store::SyncState::conflict};
  EXPECT_EQ(written([&](auto& w) { write_folder_view(w, nested); }),
            R"({"id":"f2","name":"Sub","parentId":"f1","collectionId":"c","syncState":"conflict"})");
  const std::pair<store::SyncState, const char*> states[] = {
      {store::SyncState::local, "local"},
      {store::SyncState::synced, "synced"},
      {store::SyncState::pending_create, "pending_create"},
      {store::SyncState::pending_update, "pending_update"},
      {store::SyncState::pending_delete, "pending_delete"},
      {store::SyncState::conflict, "conflict"},
  };
  for (const auto& [state, text] : states) {
    EXPECT_EQ(written([&](auto& w) {
                // write_sync_state writes a key and its value, so it needs an open object around
                // it.
                w.begin_object();
                write_sync_state(w, state);
                w.end_object();
              }),
              std::string(R"({"syncState":")") + text + "\"}");
  }
}

}  // namespace
}  // namespace tessary::app::commands
