/*
 * Turns stored folder, collection and organization rows into lists for display, asking the session
 * to open each sealed name or report the key state. A name that cannot be opened shows the
 * placeholder, so one bad row does not fail the list. Sorting comes last because sealed names have
 * no useful order until opened.
 */
#include "vault/session_lists.h"

#include "vault/name_order.h"

namespace tessary::vault {

std::vector<FolderView> decrypt_folder_names(const VaultSession& session,
                                             const std::vector<store::FolderRecord>& folders) {
  std::vector<FolderView> views;
  views.reserve(folders.size());
  for (const auto& folder : folders) {
    // Skipped before its name is opened, which saves trying the keys on it.
    if (folder.sync_state == store::SyncState::pending_delete) continue;
    views.push_back(FolderView{folder.id, session.decrypt_or_placeholder(folder.name), folder.parent_id,
                               folder.collection_id, folder.sync_state});
  }
  // The explicit return type matters: without it the lambda would return a copy of the name on
  // each call.
  sort_by_name(views, [](const FolderView& v) -> const std::string& { return v.name; });
  return views;
}

std::vector<CollectionSummary> decrypt_collection_names(const VaultSession& session,
                                                        const std::vector<store::CollectionRecord>& collections) {
  std::vector<CollectionSummary> summaries;
  summaries.reserve(collections.size());
  for (const auto& collection : collections) {
    summaries.push_back(
        CollectionSummary{collection.id, collection.organization_id,
                          session.decrypt_collection_name(collection.organization_id, collection.name)});
  }
  sort_by_name(summaries, [](const CollectionSummary& c) -> const std::string& { return c.name; });
  return summaries;
}

std::vector<OrganizationSummary> organization_key_states(const VaultSession& session,
                                                         const std::vector<store::OrganizationRecord>& organizations) {
  std::vector<OrganizationSummary> summaries;
  summaries.reserve(organizations.size());
  for (const auto& org : organizations) {
    // A changed key gives usable false and keyChanged true; an organization with neither a loaded
    // key nor a mark gives false for both.
    summaries.push_back(OrganizationSummary{org.id, org.name, org.org_type, session.has_org_key(org.id),
                                            session.org_key_changed(org.id)});
  }
  sort_by_name(summaries, [](const OrganizationSummary& o) -> const std::string& { return o.name; });
  return summaries;
}

}  // namespace tessary::vault
