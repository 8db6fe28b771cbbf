#pragma once
// What every organization and collection command shares: the guard that
// hands it the unlocked account vault's server client and store, the role
// check against the organizations the last sync brought down, the local
// collection lookup, the name rule, the server call with its Portuguese
// refusals, the local list writes and the sync that follows a change.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/http_client.h"
#include "app/error.h"
#include "crypto/secret_text.h"
#include "store/records.h"
#include "store/store.h"
#include "vault/session.h"

namespace tessary::app {
class AppState;
}

namespace tessary::app::commands {

// Taken once per command; holds its own reference to the session, so a lock
// during the command does not pull the keys from under it.
struct OrgContext {
  api::ApiClient client;
  crypto::SecretText access_token;
  std::string tenant;
  std::string profile_id;
  store::Store store;
  vault::SessionPtr session;
};

// Role values of OrganizationRecord::org_type that manage an organization.
inline constexpr std::int64_t kOrgOwner = 0;
inline constexpr std::int64_t kOrgAdmin = 1;

// The name without Unicode white space at its ends, 1 to 100 code points;
// else INVALID_INPUT "Dê um nome à {label} (até 100 caracteres)". Needs no
// session, so a bad name is reported even while the vault is locked.
[[nodiscard]] AppResult<std::string> validate_name(std::string_view name, std::string_view label);

// LOCKED, SYNC_DISABLED for a vault that does not sync with the account, the
// token upkeep's and the client's errors, NO_STORAGE.
[[nodiscard]] AppResult<OrgContext> require_account_for_orgs(AppState& state);

// The stored organization with exactly that id (NOT_FOUND "Organização não
// encontrada") whose role is Owner or Admin, or Owner alone with
// `owner_only` (FORBIDDEN with the matching text); STORE when unreadable.
[[nodiscard]] AppResult<store::OrganizationRecord> require_org_manager(const OrgContext& ctx, std::string_view org_id,
                                                                       bool owner_only);

// The stored collection with exactly that id; NOT_FOUND "Coleção não encontrada".
[[nodiscard]] AppResult<store::CollectionRecord> find_org_collection(const OrgContext& ctx, std::string_view id);

// An API error as the organization commands report it (AppError::from_vault_error).
[[nodiscard]] AppError org_api_failure(api::ApiError error);

// The id when it is a canonical UUID; API "Identificador inválido" otherwise.
[[nodiscard]] AppResult<std::string> checked_org_id(std::string_view id);

// One organization or collection request with the context's token and
// tenant (and a JSON body when given), refusals in their Portuguese texts
// as AppError::from_vault_error gives them.
[[nodiscard]] AppResult<api::HttpResponse> send_org_request(const OrgContext& ctx, api::Method method,
                                                            std::string_view path,
                                                            const std::optional<nlohmann::json>& body = std::nullopt);

// Held by a command across its read of the local organization or collection
// list and the write of the changed list, so two commands of this process
// cannot lose each other's change. Never held across a server request.
[[nodiscard]] std::unique_lock<std::mutex> lock_org_lists();

// The profile's complete organization list (and collection list, when given)
// in one transaction of the pull's apply step, which stamps last_sync_at as
// a pull does; then the session's organization keys and pins are loaded
// again from the stored lists. STORE, or the key reload's error.
[[nodiscard]] AppResult<void> replace_organizations(const OrgContext& ctx,
                                                    std::vector<store::OrganizationRecord> organizations,
                                                    std::optional<std::vector<store::CollectionRecord>> collections);

// The profile's complete collection list in one transaction. This is no
// sync: last_sync_at stays as the last real sync left it. STORE.
[[nodiscard]] AppResult<void> replace_collections(const OrgContext& ctx,
                                                  std::vector<store::CollectionRecord> collections);

// The LAN change notice and one sync of the unlocked profile; a failed sync
// is only logged, never the caller's failure.
void sync_after_org_change(AppState& state);

}  // namespace tessary::app::commands
