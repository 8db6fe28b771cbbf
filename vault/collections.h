/*
 * Declares a lookup of one collection by id and a check of many ids against one organization, both
 * reporting failure through the returned std::expected.
 */
#pragma once
// Collection checks shared by item placement and folder creation.

#include <expected>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store.h"
#include "vault/vault_error.h"

namespace tessary::vault {

// Fails with an invalid-input error when the profile has no such collection, and with a store
// error when the list cannot be read.
[[nodiscard]] std::expected<store::CollectionRecord, VaultError> find_collection(const store::Store& store,
                                                                                 const std::string& profile_id,
                                                                                 const std::string& collection_id);
// Succeeds when each id names a collection of `org_id`; the first one that doesn't ends the check.
[[nodiscard]] std::expected<void, VaultError> check_collection_in_org(const store::Store& store,
                                                                      const std::string& profile_id,
                                                                      const std::string& org_id,
                                                                      const std::vector<std::string>& collection_ids);
// The same check against collections already read.
[[nodiscard]] std::expected<void, VaultError> check_collection_in_org(
    const std::vector<store::CollectionRecord>& collections, const std::string& org_id,
    const std::vector<std::string>& collection_ids);

}  // namespace tessary::vault
