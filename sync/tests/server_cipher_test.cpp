/*
 * Checks how one server item in JSON becomes a stored row, how a row edited locally is joined with
 * the server's version into a conflict, and which text each kind of error shows. The parse cases
 * start from one complete item, change or remove members, and pass a fixed time, so a default
 * taken from the clock can be told from a date the server sent. The conflict case feeds a parsed
 * row into conflict_outcome. No store, network or real clock takes part.
 */
#include <gtest/gtest.h>

#include "sync/revision_time.h"
#include "sync/server_cipher.h"
#include "sync/sync_error.h"

namespace tessary::sync {
namespace {

using nlohmann::json;

constexpr const char* kPid = "11111111-1111-4111-8111-111111111111";
// The time the caller reads from its clock.
constexpr const char* kNow = "2025-04-01T12:00:00.000Z";

// Every member the tests read is filled, so a case only has to spoil what it is about. The
// revision has seven fractional digits where kNow has three, which shows that the server's text is
// kept as sent and not reformatted.
json server_item() {
  return json{{"Id", "aaaaaaaa-0000-4000-8000-000000000001"},
              {"Type", 2},
              {"Name", "2.bm9tZQ==|aXY=|bWFj"},
              {"SecureNote", {{"Type", 0}}},
              {"RevisionDate", "2025-03-01T10:00:00.1234567Z"},
              {"CreationDate", "2025-01-01T00:00:00Z"},
              {"OrganizationId", "org-1"},
              {"FolderId", "folder-1"},
              {"CollectionIds", json::array({"a", 5, "b", nullptr})},
              {"Attachments", json::array({{{"Id", "att-1"}}})},
              {"DeletedDate", "2025-03-02T00:00:00Z"},
              {"Edit", false}};
}

TEST(ParseServerCipher, ReadsEveryMember) {
  auto row = parse_server_cipher(kPid, server_item(), kNow);
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_EQ(row->profile_id, kPid);
  EXPECT_EQ(row->id, "aaaaaaaa-0000-4000-8000-000000000001");
  EXPECT_EQ(row->organization_id, "org-1");
  EXPECT_EQ(row->folder_id, "folder-1");
  EXPECT_EQ(row->data.type, 2);
  EXPECT_EQ(row->data.edit, false);
  // Entries that are not strings are left out one by one: "a", 5, "b", null gives "a" and "b" in
  // their order, and the item is still accepted.
  EXPECT_EQ(row->collection_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(row->attachments, json::array({{{"Id", "att-1"}}}));
  EXPECT_EQ(row->revision_date, "2025-03-01T10:00:00.1234567Z");
  EXPECT_EQ(row->base_revision_date, row->revision_date);
  EXPECT_EQ(row->deleted_date, "2025-03-02T00:00:00Z");
  EXPECT_EQ(row->created_at, "2025-01-01T00:00:00Z");
  EXPECT_EQ(row->updated_at, kNow);
  EXPECT_EQ(row->sync_state, store::SyncState::synced);
}

TEST(ParseServerCipher, MissingOrOtherKindsTakeDefaults) {
  json item = server_item();
  // Covers the three ways a member can be unusable: null, a value of another kind, and a missing
  // key. None of them fails the parse.
  item["Attachments"] = nullptr;
  item["OrganizationId"] = 7;
  item["CollectionIds"] = "a";
  item.erase("RevisionDate");
  item.erase("CreationDate");
  item.erase("DeletedDate");
  auto row = parse_server_cipher(kPid, item, kNow);
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_FALSE(row->attachments.has_value());
  EXPECT_FALSE(row->organization_id.has_value());
  EXPECT_TRUE(row->collection_ids.empty());
  EXPECT_FALSE(row->deleted_date.has_value());
  // With no dates from the server, all four times are the single one passed in, so the row's base
  // still equals its own revision.
  EXPECT_EQ(row->revision_date, kNow);
  EXPECT_EQ(row->base_revision_date, kNow);
  EXPECT_EQ(row->created_at, kNow);
  EXPECT_EQ(row->updated_at, kNow);
}

TEST(ParseServerCipher, UnreadableItems) {
  json no_id = server_item();
  no_id.erase("Id");
  json numeric_id = server_item();
  numeric_id["Id"] = 12;
  json bad_payload = server_item();
  // A payload member of the wrong kind is refused, unlike the OrganizationId of 7 above, which
  // only reads as absent.
  bad_payload["Name"] = json::array();
  for (const auto& item : {no_id, numeric_id}) {
    auto row = parse_server_cipher(kPid, item, kNow);
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error().message(), "resposta inesperada do servidor: item sem Id");
  }
  auto row = parse_server_cipher(kPid, bad_payload, kNow);
  ASSERT_FALSE(row);
  // Asserted first because the next check dereferences the result.
  ASSERT_TRUE(row.error().api_error());
  EXPECT_EQ(row.error().api_error()->kind(), api::ApiError::Kind::Decode);
  EXPECT_TRUE(row.error().message().starts_with("resposta inesperada do servidor: item inválido: "))
      << row.error().message();
}

TEST(ConflictOutcome, KeepsTheLocalVersionOnTheServerRevision) {
  auto server = parse_server_cipher(kPid, server_item(), kNow);
  ASSERT_TRUE(server);
  // The copy keeps the server row's ids and then differs in payload, state, base and folder, so
  // the checks below can tell which side each value came from.
  store::CipherRecord local = *server;
  local.data.name = "2.bG9jYWw=|aXY=|bWFj";
  local.sync_state = store::SyncState::pending_update;
  local.base_revision_date = "2025-01-01T00:00:00Z";
  local.folder_id = "folder-2";
  auto [row, record] = conflict_outcome(local, *server, "2025-04-02T08:30:00.250Z");
  EXPECT_EQ(row.sync_state, store::SyncState::conflict);
  // The base moves from 2025-01-01 to the server's 2025-03-01 revision while payload and folder
  // stay local.
  EXPECT_EQ(row.base_revision_date, server->revision_date);
  EXPECT_EQ(row.data, local.data);
  EXPECT_EQ(row.folder_id, "folder-2");
  EXPECT_EQ(record.cipher_id, local.id);
  EXPECT_EQ(record.local_data, local.data);
  EXPECT_EQ(record.server_data, server->data);
  EXPECT_EQ(record.detected_at, "2025-04-02T08:30:00.250Z");
}

TEST(SyncErrorText, ShowsTheCarriedError) {
  EXPECT_EQ(SyncError::api(api::ApiError::decode("item sem Id")).message(),
            "resposta inesperada do servidor: item sem Id");
  EXPECT_EQ(SyncError::store(store::StoreError::corrupt("x")).message(), "dado corrompido no banco: x");
  EXPECT_EQ(SyncError::store(store::StoreError::db("falhou")).message(), "banco de dados: falhou");
  EXPECT_EQ(SyncError::store(store::StoreError::config("y")).message(), "configuração do banco inválida: y");
  EXPECT_EQ(SyncError::profile_not_found().message(), "perfil não encontrado");
}

}  // namespace
}  // namespace tessary::sync
