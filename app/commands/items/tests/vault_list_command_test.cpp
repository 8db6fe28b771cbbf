/*
 * Runs the vault_list command on a small store filled through ItemsWorld and checks the answer it
 * gives. Each test adds its records first and then asks for the listing. Key order is checked on
 * the raw answer text, while sorting and counts of items are checked on the parsed listing.
 */
#include "app/commands/items/vault_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/items_world.h"
#include "store/store.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using store::SyncState;
using testing::ItemsWorld;
using testing::kVaultList;
using testing::shown;

// Keeps the order of the rows, so comparing the result with a list checks the sorting too. Each
// row must hold a text under "name".
std::vector<std::string> names_of(const json& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r["name"]);
  return names;
}

// Compared as text because a parsed nlohmann::json object sorts its keys and would hide a change
// of order.
TEST(VaultListCommand, AnEmptyVaultAnswersTheSixKeysInOrder) {
  ItemsWorld v;
  EXPECT_EQ(shown(v.call(kVaultList, "vault_list")),
            std::string(R"({"items":[],"folders":[],"organizations":[],"collections":[],"pending":0,"conflicts":0})"));
}

TEST(VaultListCommand, ALoginRowCarriesItsFifteenKeysInOrder) {
  ItemsWorld v;
  store::OpenedCipherData login;
  login.type = 1;
  login.name = "Banco";
  // Any check on the number itself would miss that the answer turns it into a boolean: 2 is
  // written as true.
  login.reprompt = 2;
  login.login = store::OpenedLoginData{};
  login.login->username = "ana";
  // The first address gives no host, so the row's host has to come from the second one.
  login.login->uris.push_back(store::OpenedUriData{crypto::SecretText("ftp://x.example"), std::nullopt});
  login.login->uris.push_back(
      store::OpenedUriData{crypto::SecretText("HTTPS://u:p@www.www.Banco.Example:8443/a?b#c"), std::nullopt});
  // A local row counts neither as pending nor as a conflict, so both counts stay 0.
  v.add_item("i1", login, SyncState::local, "f1");
  EXPECT_EQ(shown(v.call(kVaultList, "vault_list")),
            std::string(R"({"items":[{"id":"i1","cipherType":1,"name":"Banco","subtitle":"ana","favorite":false,)"
                        R"("reprompt":true,"folderId":"f1","organizationId":null,"collectionIds":[],"deleted":false,)"
                        R"("hasTotp":false,"host":"banco.example","syncState":"local",)"
                        R"("revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true}],)"
                        R"("folders":[],"organizations":[],"collections":[],"pending":0,"conflicts":0})"));
}

TEST(VaultListCommand, ItemsSortByLowerCaseNameStablyAndPendingDeletesAreHiddenButCounted) {
  ItemsWorld v(true);
  // Ids ascend with the insertion order, so the store's own order is b, A, a, Ä.
  v.add_item("1", 2, "b", SyncState::synced);
  v.add_item("2", 2, "A", SyncState::pending_create);
  v.add_item("3", 2, "a", SyncState::pending_update);
  v.add_item("4", 2, "Ä", SyncState::conflict);
  v.add_item("5", 2, "apagado", SyncState::pending_delete);
  // An item with a deletion date stays in the listing, marked as deleted, unlike the pending
  // delete above.
  auto trashed = v.add_item("6", 2, "lixo", SyncState::synced);
  trashed.deleted_date = "2025-03-01T00:00:00.000Z";
  ASSERT_TRUE(v.store->save_cipher(trashed));

  const json list = v.listing();
  // "A" and "a" compare equal in lower case and keep the store's order, 2 before 3. "Ä" comes
  // after "lixo", so it is not sorted as a form of "a".
  EXPECT_EQ(names_of(list["items"]), (std::vector<std::string>{"A", "a", "b", "lixo", "Ä"}));
  EXPECT_EQ(list["items"][0]["id"], "2");
  EXPECT_EQ(list["items"][1]["id"], "3");
  EXPECT_EQ(list["items"][3]["deleted"], true);
  EXPECT_EQ(list["items"][2]["deleted"], false);
  // The create, the update and the hidden delete make 3; the conflict is counted apart.
  EXPECT_EQ(list["pending"], 3);
  EXPECT_EQ(list["conflicts"], 1);
  // Listing changes that wait to be sent must not itself ask for a sync.
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
}

TEST(VaultListCommand, FoldersOrganizationsAndCollectionsAreSortedAndWrittenInOrder) {
  ItemsWorld v(true);
  v.add_folder("f1", "Zebra", SyncState::synced);
  // The child is listed before its parent: only the name decides, and "abelha" precedes "zebra"
  // once case is ignored.
  v.add_folder("f2", "abelha", SyncState::pending_create, "f1");
  v.add_folder("f3", "Apagada", SyncState::pending_delete);
  v.add_org_and_collections({{"p1", "o1", "Zeta", "4.k", 2, 2}, {"p1", "o2", "alfa", "4.k", 0, 2}},
                            {{"p1", "c1", "o1", "Vendas"}, {"p1", "c2", "o2", "compras"}});
  const auto answer = v.call(kVaultList, "vault_list");
  ASSERT_TRUE(answer);
  EXPECT_NE(
      answer->find(
          R"("folders":[{"id":"f2","name":"abelha","parentId":"f1","collectionId":null,"syncState":"pending_create"},)"
          R"({"id":"f1","name":"Zebra","parentId":null,"collectionId":null,"syncState":"synced"}])"),
      std::string::npos)
      << *answer;
  // No key is held for either organization; the collection names are not
  // sealed and are shown as stored.
  EXPECT_NE(answer->find(R"("organizations":[{"id":"o2","name":"alfa","orgType":0,"usable":false,"keyChanged":false},)"
                         R"({"id":"o1","name":"Zeta","orgType":2,"usable":false,"keyChanged":false}])"),
            std::string::npos)
      << *answer;
  EXPECT_NE(answer->find(R"("collections":[{"id":"c2","organizationId":"o2","name":"compras"},)"
                         R"({"id":"c1","organizationId":"o1","name":"Vendas"}])"),
            std::string::npos)
      << *answer;
}

}  // namespace
}  // namespace tessary::app::commands
