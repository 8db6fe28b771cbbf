/*
 * Answers two questions about a profile's collections: which record has a given id, and whether a
 * list of ids belongs to one organization. Both start from the profile's list as read from the
 * store, and a failed read is returned as a store error. The check that reads the store hands its
 * list to the overload that does the matching, so the rule itself is held in one place.
 */
#include "vault/collections.h"

namespace tessary::vault {

std::expected<store::CollectionRecord, VaultError> find_collection(const store::Store& store,
                                                                   const std::string& profile_id,
                                                                   const std::string& collection_id) {
  auto collections = store.list_collections(profile_id);
  if (!collections) return std::unexpected(VaultError::store(collections.error()));
  // The list is local to this call, so the matching record is moved out of it instead of copied.
  for (auto& collection : *collections) {
    if (collection.id == collection_id) return std::move(collection);
  }
  return std::unexpected(VaultError::invalid_input("Coleção não encontrada"));
}

std::expected<void, VaultError> check_collection_in_org(const store::Store& store, const std::string& profile_id,
                                                        const std::string& org_id,
                                                        const std::vector<std::string>& collection_ids) {
  auto collections = store.list_collections(profile_id);
  if (!collections) return std::unexpected(VaultError::store(collections.error()));
  return check_collection_in_org(*collections, org_id, collection_ids);
}

std::expected<void, VaultError> check_collection_in_org(const std::vector<store::CollectionRecord>& collections,
                                                        const std::string& org_id,
                                                        const std::vector<std::string>& collection_ids) {
  // An empty id list passes, and a repeated id is simply checked again. An unknown id and one from
  // another organization give the same error.
  for (const auto& id : collection_ids) {
    bool found = false;
    for (const auto& collection : collections) {
      if (collection.id == id && collection.organization_id == org_id) {
        found = true;
        break;
      }
    }
    if (!found) return std::unexpected(VaultError::invalid_input("Coleção não pertence à organização"));
  }
  return {};
}

}  // namespace tessary::vault
