// Creates whose answer was lost: which server copy each marked row adopts,
// which rows are sent again, and how two rows sent under one name share.
#include "sync/sent_creates.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

constexpr const char* kNow = "2025-06-10T08:00:00.000Z";

CipherRecord pending(const std::string& id, const std::string& updated_at = "2025-02-01T10:00:00.000Z") {
  CipherRecord row = local_item(id, SyncState::pending_create, updated_at);
  row.base_revision_date.reset();
  return row;
}

SentCreatesDecision decide(const json& ciphers, const std::vector<CipherRecord>& rows,
                           const std::unordered_map<std::string, std::string>& sent,
                           const std::vector<CipherRecord>& others = {}) {
  std::vector<CipherRecord> local = rows;
  local.insert(local.end(), others.begin(), others.end());
  auto decision = decide_sent_creates(sync_answer(ciphers), kProfileId, rows, sent, local, kNow);
  EXPECT_TRUE(decision) << decision.error().message();
  return decision ? std::move(*decision) : SentCreatesDecision{};
}

std::vector<std::pair<std::string, std::string>> pairs(const SentCreatesDecision& d) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& a : d.adopted) out.emplace_back(a.local_id, a.row.id);
  return out;
}

TEST(DecideSentCreates, AMarkedRowAdoptsTheServersCopyOfWhatItSent) {
  const CipherRecord row = pending("local-1");
  const auto d =
      decide(json::array({server_item(uuid(9, 'c'), "2025-03-01T00:00:00.000Z"), server_copy(row, uuid(1, 'c'))}),
             {row}, {{"local-1", row.data.name}});
  ASSERT_EQ(pairs(d), (std::vector<std::pair<std::string, std::string>>{{"local-1", uuid(1, 'c')}}));
  EXPECT_TRUE(d.absent.empty());
  const auto& adopted = d.adopted.front();
  EXPECT_EQ(adopted.seen, (store::CipherSeen{SyncState::pending_create, row.updated_at}));
  EXPECT_EQ(adopted.sent_name, row.data.name);
  EXPECT_EQ(adopted.row.sync_state, SyncState::synced);
  EXPECT_EQ(adopted.row.revision_date, "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(adopted.row.data, row.data);
}

TEST(DecideSentCreates, NoCopyMeansSendingAgainAndAnUnmarkedRowIsNotLookedUp) {
  const CipherRecord sent = pending("local-1");
  const CipherRecord unmarked = pending("local-2");
  // A copy under a name the row was not sent with, and one a local row knows by id.
  const CipherRecord known = local_item(uuid(5, 'c'), SyncState::synced);
  json same_name_known = server_copy(sent, uuid(5, 'c'));
  const auto d = decide(json::array({server_copy(unmarked, uuid(2, 'c')), same_name_known}), {sent, unmarked},
                        {{"local-1", sent.data.name}}, {known});
  EXPECT_TRUE(d.adopted.empty());
  EXPECT_EQ(d.absent, (std::unordered_set<std::string>{"local-1"}));
}

// The mark holds the name sent, not the row's name now: an edit after the
// kill resealed the name, and the row still finds its copy, keeping the edit
// to send as an update.
TEST(DecideSentCreates, ARowEditedSinceItWasSentAdoptsTheCopyAndKeepsItsEdit) {
  const CipherRecord before = pending("local-1");
  CipherRecord now = before;
  now.data.name = "2.renamed|iv|mac";
  now.folder_id = uuid(3, 'f');
  now.updated_at = "2025-02-02T10:00:00.000Z";
  const auto d = decide(json::array({server_copy(before, uuid(1, 'c'))}), {now}, {{"local-1", before.data.name}});
  ASSERT_EQ(d.adopted.size(), 1u);
  const auto& row = d.adopted.front().row;
  EXPECT_EQ(row.id, uuid(1, 'c'));
  EXPECT_EQ(row.sync_state, SyncState::pending_update);
  EXPECT_EQ(row.data.name, "2.renamed|iv|mac");
  EXPECT_EQ(row.folder_id, uuid(3, 'f'));
  EXPECT_EQ(row.base_revision_date, "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(row.updated_at, now.updated_at);

  // Moved to the trash after the create went: the copy is adopted to be trashed too.
  CipherRecord trashed = before;
  trashed.deleted_date = "2025-02-02T10:00:00.000Z";
  const auto t = decide(json::array({server_copy(before, uuid(1, 'c'))}), {trashed}, {{"local-1", before.data.name}});
  ASSERT_EQ(t.adopted.size(), 1u);
  EXPECT_EQ(t.adopted.front().row.sync_state, SyncState::pending_update);
  EXPECT_EQ(t.adopted.front().row.deleted_date, trashed.deleted_date);
}

// Two rows sent under one sealed name (a copy made of the sealed texts) and
// one copy on the server: the older row adopts it, the other is sent again.
// Two copies of one row: it adopts the first, the second stays a server item.
TEST(DecideSentCreates, OneNameForSeveralRowsOrCopiesPairsThemOneToOne) {
  CipherRecord older = pending("local-1", "2025-02-01T10:00:00.000Z");
  CipherRecord newer = pending("local-2", "2025-02-01T11:00:00.000Z");
  newer.data = older.data;
  const std::unordered_map<std::string, std::string> sent{{"local-1", older.data.name}, {"local-2", older.data.name}};
  const auto one_copy = decide(json::array({server_copy(older, uuid(1, 'c'))}), {older, newer}, sent);
  EXPECT_EQ(pairs(one_copy), (std::vector<std::pair<std::string, std::string>>{{"local-1", uuid(1, 'c')}}));
  EXPECT_EQ(one_copy.absent, (std::unordered_set<std::string>{"local-2"}));

  const auto both =
      decide(json::array({server_copy(older, uuid(1, 'c')), server_copy(older, uuid(2, 'c'))}), {older, newer}, sent);
  EXPECT_EQ(pairs(both),
            (std::vector<std::pair<std::string, std::string>>{{"local-1", uuid(1, 'c')}, {"local-2", uuid(2, 'c')}}));
  EXPECT_TRUE(both.absent.empty());

  const auto two_copies = decide(json::array({server_copy(older, uuid(1, 'c')), server_copy(older, uuid(2, 'c'))}),
                                 {older}, {{"local-1", older.data.name}});
  EXPECT_EQ(pairs(two_copies), (std::vector<std::pair<std::string, std::string>>{{"local-1", uuid(1, 'c')}}));
}

// Without the server's item list nothing is known absent: nothing is sent again.
TEST(DecideSentCreates, AnAnswerWithoutTheItemListDecidesNothing) {
  const CipherRecord row = pending("local-1");
  json answer = sync_answer();
  answer.erase("Ciphers");
  for (const json& a : {answer, json::array(), json{{"Ciphers", json::object()}}}) {
    auto d = decide_sent_creates(a, kProfileId, {row}, {{"local-1", row.data.name}}, {row}, kNow);
    ASSERT_FALSE(d);
    ASSERT_TRUE(d.error().api_error());
    EXPECT_TRUE(d.error().api_error()->is(api::ApiError::Kind::Decode));
  }
}

// A marked row deleted since finds its copy to delete it: the row takes the
// copy's id and stays deleted, whatever else changed.
TEST(DecideSentCreates, ADeletedMarkedRowTakesItsCopysIdToDeleteIt) {
  const CipherRecord before = pending("local-1");
  CipherRecord deleted = before;
  deleted.data.name = "2.renamed|iv|mac";
  deleted.sync_state = SyncState::pending_delete;
  const auto d = decide(json::array({server_copy(before, uuid(1, 'c'))}), {deleted}, {{"local-1", before.data.name}});
  ASSERT_EQ(pairs(d), (std::vector<std::pair<std::string, std::string>>{{"local-1", uuid(1, 'c')}}));
  EXPECT_EQ(d.adopted.front().row.sync_state, SyncState::pending_delete);
  EXPECT_EQ(d.adopted.front().seen.state, SyncState::pending_delete);
  EXPECT_TRUE(decide(json::array(), {deleted}, {{"local-1", before.data.name}}).absent.contains("local-1"));
}

// Folders follow the same rule, by the sealed name sent: as sent, renamed
// since, deleted since, or not on the server; a folder a local row knows
// by id is never a copy, and two rows sent under one name share one to one.
TEST(DecideSentFolderCreates, AMarkedFolderAdoptsItsCopyLikeAnItem) {
  const auto marked = [](const std::string& id, SyncState state, const std::string& name) {
    FolderRecord f = local_folder(id, state, "parent-f");
    f.name = name;
    return f;
  };
  const std::vector<FolderRecord> local{
      marked("as-sent", SyncState::pending_create, "2.a|iv|mac"),
      marked("renamed", SyncState::pending_create, "2.b-new|iv|mac"),
      marked("deleted", SyncState::pending_delete, "2.c|iv|mac"),
      marked("missing", SyncState::pending_create, "2.d|iv|mac"),
      marked("twin", SyncState::pending_create, "2.a|iv|mac"),
      local_folder(uuid(9, 'f'), SyncState::synced),
      marked("unmarked", SyncState::pending_create, "2.e|iv|mac"),
  };
  const std::unordered_map<std::string, std::string> sent{{"as-sent", "2.a|iv|mac"},
                                                          {"renamed", "2.b|iv|mac"},
                                                          {"deleted", "2.c|iv|mac"},
                                                          {"missing", "2.d|iv|mac"},
                                                          {"twin", "2.a|iv|mac"}};
  json known = server_folder(uuid(9, 'f'), "2.d|iv|mac");
  const json folders =
      json::array({server_folder(uuid(1, 'f'), "2.a|iv|mac"), server_folder(uuid(2, 'f'), "2.b|iv|mac"),
                   server_folder(uuid(3, 'f'), "2.c|iv|mac"), known, server_folder(uuid(5, 'f'), "2.e|iv|mac")});
  auto d = decide_sent_folder_creates(sync_answer(json::array(), folders), local, sent, kNow);
  ASSERT_TRUE(d) << d.error().message();

  struct Expect {
    std::string local_id;
    std::string server_id;
    SyncState state;
    std::string name;
  };
  const std::vector<Expect> expected{{"as-sent", uuid(1, 'f'), SyncState::synced, "2.a|iv|mac"},
                                     {"renamed", uuid(2, 'f'), SyncState::pending_update, "2.b-new|iv|mac"},
                                     {"deleted", uuid(3, 'f'), SyncState::pending_delete, "2.c|iv|mac"}};
  ASSERT_EQ(d->adopted.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& a = d->adopted[i];
    SCOPED_TRACE(expected[i].local_id);
    EXPECT_EQ(a.local_id, expected[i].local_id);
    EXPECT_EQ(a.row.id, expected[i].server_id);
    EXPECT_EQ(a.row.sync_state, expected[i].state);
    EXPECT_EQ(a.row.name, expected[i].name);
    EXPECT_EQ(a.row.revision_date, "2025-02-01T10:00:00.000Z");
    EXPECT_EQ(a.seen.name, local[i].name);
    EXPECT_EQ(a.sent_name, sent.at(expected[i].local_id));
  }
  EXPECT_EQ(d->absent, (std::unordered_set<std::string>{"missing", "twin"}));

  json no_list = sync_answer();
  no_list.erase("Folders");
  auto incomplete = decide_sent_folder_creates(no_list, local, sent, kNow);
  ASSERT_FALSE(incomplete);
  EXPECT_TRUE(incomplete.error().api_error()->is(api::ApiError::Kind::Decode));
}

}  // namespace
}  // namespace tessary::sync::testing
