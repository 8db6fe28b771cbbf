#pragma once
// An unlocked vault over a real SQLite file for the listing, folder and
// attachment command tests: items sealed under the user key or an
// organization key, folders, organizations and collections as a pull
// leaves them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/commands/items/vault_list.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "store/store.h"
#include "vault/item_crypto.h"

namespace tessary::app::commands::testing {

// Named from the root: other tests of this binary have stand-ins of the same
// name that a unity build would otherwise find first.
inline constexpr CommandFunction kVaultList = &::tessary::app::commands::vault_list;

// An answer as the text the interface receives, a rejection marked, so that
// a mismatch shows readably.
inline std::string shown(const CommandAnswer& answer) { return answer ? *answer : "rejected " + answer.error().dump(); }

class ItemsWorld : public VaultWorld {
 public:
  explicit ItemsWorld(bool sync_enabled = false, bool with_key_pair = false)
      : VaultWorld(VaultOptions{.sync_enabled = sync_enabled, .with_key_pair = with_key_pair}) {}
  explicit ItemsWorld(VaultOptions options) : VaultWorld(std::move(options)) {}

  store::CipherRecord add_item(std::string id, std::int64_t type, std::string name,
                               store::SyncState state = store::SyncState::local) {
    store::OpenedCipherData plain;
    plain.type = type;
    plain.name = std::move(name);
    return add_item(std::move(id), plain, state);
  }
  store::CipherRecord add_item(std::string id, const store::OpenedCipherData& plain,
                               store::SyncState state = store::SyncState::local,
                               std::optional<std::string> folder_id = std::nullopt) {
    return add_placed_item(std::move(id), plain, state, std::move(folder_id));
  }

  // An item where it stands; its texts are sealed under the organization's
  // key when the session holds it, under the user key otherwise.
  store::CipherRecord add_placed_item(std::string id, const store::OpenedCipherData& plain, store::SyncState state,
                                      std::optional<std::string> folder_id = std::nullopt,
                                      std::optional<std::string> organization_id = std::nullopt,
                                      std::vector<std::string> collection_ids = {},
                                      std::optional<std::string> deleted_date = std::nullopt) {
    store::CipherRecord r;
    r.profile_id = "p1";
    r.id = std::move(id);
    r.folder_id = std::move(folder_id);
    const bool org_key = organization_id && session->has_org_key(*organization_id);
    r.data = vault::seal_item(plain, vault::seal_transform(*session, org_key ? organization_id : std::nullopt)).value();
    r.organization_id = std::move(organization_id);
    r.collection_ids = std::move(collection_ids);
    r.deleted_date = std::move(deleted_date);
    r.revision_date = "2025-02-01T00:00:00.000Z";
    r.sync_state = state;
    r.created_at = "2025-02-01T00:00:00.000Z";
    r.updated_at = "2025-02-02T00:00:00.000Z";
    EXPECT_TRUE(store->save_cipher(r));
    return r;
  }

  store::FolderRecord add_folder(std::string id, std::string name, store::SyncState state = store::SyncState::local,
                                 std::optional<std::string> parent = std::nullopt,
                                 std::optional<std::string> collection = std::nullopt) {
    store::FolderRecord f{"p1",
                          std::move(id),
                          session->encrypt_text(std::nullopt, name).value(),
                          "2025-01-05T00:00:00.000Z",
                          state,
                          std::move(parent),
                          std::move(collection)};
    EXPECT_TRUE(store->save_folder(f));
    return f;
  }

  // Organizations and collections only ever arrive with a pull.
  void add_org_and_collections(std::vector<store::OrganizationRecord> orgs,
                               std::vector<store::CollectionRecord> collections) {
    store::SyncPlan plan;
    plan.organizations = std::move(orgs);
    plan.collections = std::move(collections);
    ASSERT_TRUE(store->apply_sync("p1", std::move(plan)));
  }

  // One organization "o1" whose key the session holds, with collection "c1".
  crypto::SymmetricKey add_org_with_key() {
    auto org_key = *crypto::SymmetricKey::generate();
    store::OrganizationRecord org{
        "p1", "o1", "Org", crypto::rsa_encrypt_to_enc_string(key_pair().public_key, org_key.raw()).value(), 2, 2};
    add_org_and_collections({org}, {{"p1", "c1", "o1", crypto::encrypt_text("Vendas", org_key).value()}});
    (void)session->install_org_keys({org}, {});
    EXPECT_TRUE(session->has_org_key("o1"));
    return org_key;
  }

  static const crypto::RsaKeyPair& key_pair() { return test_key_pair(); }

  std::optional<store::FolderRecord> folder(const std::string& id) {
    const auto folders = store->list_folders("p1").value();
    for (const auto& f : folders) {
      if (f.id == id) return f;
    }
    return std::nullopt;
  }
  std::optional<store::CipherRecord> item(const std::string& id) { return store->get_cipher("p1", id).value(); }

  nlohmann::json listing() {
    const auto answer = call(kVaultList, "vault_list");
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().dump());
    return answer ? nlohmann::json::parse(*answer) : nlohmann::json();
  }
};

}  // namespace tessary::app::commands::testing
