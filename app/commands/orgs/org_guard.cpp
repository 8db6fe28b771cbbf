/*
 * Gives the organization and collection commands their common steps. A command first obtains a
 * context with client, token, store and session, then passes it to the role check, the request and
 * the list writes. The role check reads stored rows and makes no server call. Writers replace
 * complete lists, so the caller must hold the shared lock from its read until its write. Errors
 * from the API, store and vault layers are all turned into AppError here.
 */
#include "app/commands/orgs/org_guard.h"

#include <fmt/format.h>
#include <string>
#include <utility>

#include "api/input_checks.h"
#include "api/request.h"
#include "app/state/app_state.h"
#include "clients/org_client.h"
#include "crypto/unicode.h"
#include "store/log.h"
#include "store/sync_writes.h"
#include "vault/org_keys.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

constexpr const char* kOrgGuardLog = "tessary_desktop_lib::commands::orgs";
constexpr std::size_t kMaxOrgNameLength = 100;

}  // namespace

AppError org_api_failure(api::ApiError error) {
  return AppError::from_vault_error(vault::VaultError::api(std::move(error)));
}

AppResult<std::string> validate_name(std::string_view name, std::string_view label) {
  const std::string_view trimmed = crypto::trim_white_space(name);
  // Counts code points, not bytes: "ação" counts as 4 although it takes 6 bytes in UTF-8. A name
  // of white space alone is trimmed to length 0 and refused.
  const std::size_t length = crypto::utf8_scalar_count(trimmed);
  if (length == 0 || length > kMaxOrgNameLength) {
    return std::unexpected(
        AppError::make("INVALID_INPUT", fmt::format("Dê um nome à {} (até {} caracteres)", label, kMaxOrgNameLength)));
  }
  return std::string(trimmed);
}

// The checks go from local to remote: an unlocked session, then an account that syncs, then a
// valid token. A vault without sync thus gets its own message and never reaches the token step.
AppResult<OrgContext> require_account_for_orgs(AppState& state) {
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  if (!(*session)->sync_enabled()) {
    return std::unexpected(AppError::make(
        "SYNC_DISABLED",
        "Organizações e coleções ficam na Conta Tessary: este cofre fica só neste computador ou na rede"));
  }
  auto token = state.ensure_access_token(**session);
  if (!token) return std::unexpected(token.error());
  const store::Profile profile = (*session)->profile();
  auto client = state.api_client(state.config().server_url_or_default(profile.server_url));
  if (!client) return std::unexpected(client.error());
  std::string tenant = store::profile_tenant(profile);
  auto open = state.store_slot().require();
  if (!open) return std::unexpected(open.error());
  // Copied out while the session pointer is still here; the return statement moves it into the
  // context.
  std::string profile_id = (*session)->profile_id();
  return OrgContext{std::move(*client),    std::move(*token), std::move(tenant),
                    std::move(profile_id), std::move(*open),  std::move(*session)};
}

AppResult<store::OrganizationRecord> require_org_manager(const OrgContext& ctx, std::string_view org_id,
                                                         bool owner_only) {
  auto organizations = ctx.store.list_organizations(ctx.profile_id);
  if (!organizations) return std::unexpected(AppError::from_store_error(organizations.error()));
  for (auto& org : *organizations) {
    if (org.id != org_id) continue;
    if (owner_only && org.org_type != kOrgOwner) {
      return std::unexpected(AppError::make("FORBIDDEN", "Só o Owner da organização pode fazer isso"));
    }
    // With owner_only false, org_type 0 and 1 pass and 2 is refused; with owner_only true, 1 is
    // already refused above.
    if (!owner_only && org.org_type != kOrgOwner && org.org_type != kOrgAdmin) {
      return std::unexpected(AppError::make("FORBIDDEN", "Só Owner ou Admin da organização gerenciam coleções"));
    }
    // The row belongs to the local vector, so it is moved out rather than copied before the vector
    // is destroyed.
    return std::move(org);
  }
  return std::unexpected(AppError::make("NOT_FOUND", "Organização não encontrada"));
}

AppResult<store::CollectionRecord> find_org_collection(const OrgContext& ctx, std::string_view id) {
  auto collections = ctx.store.list_collections(ctx.profile_id);
  if (!collections) return std::unexpected(AppError::from_store_error(collections.error()));
  for (auto& collection : *collections) {
    if (collection.id == id) return std::move(collection);
  }
  return std::unexpected(AppError::make("NOT_FOUND", "Coleção não encontrada"));
}

AppResult<std::string> checked_org_id(std::string_view id) {
  auto parsed = api::parse_id(id);
  if (!parsed) return std::unexpected(org_api_failure(std::move(parsed.error())));
  return std::move(*parsed);
}

AppResult<api::HttpResponse> send_org_request(const OrgContext& ctx, api::Method method, std::string_view path,
                                              const std::optional<nlohmann::json>& body) {
  // The body is added afterwards and only when given, so a deletion is sent without one.
  api::HttpRequest request = api::build_api_request(ctx.client, method, path, ctx.access_token, ctx.tenant);
  if (body) api::set_json_body(request, *body);
  auto answer = clients::map_org_api_error(request);
  if (!answer) return std::unexpected(org_api_failure(std::move(answer.error())));
  return std::move(*answer);
}

std::unique_lock<std::mutex> lock_org_lists() {
  // One mutex for the whole process, shared by organization and collection writers. The caller
  // must keep the returned lock in a named variable: a temporary would release it at the end of
  // the statement.
  static std::mutex lists;
  return std::unique_lock(lists);
}

AppResult<void> replace_organizations(const OrgContext& ctx, std::vector<store::OrganizationRecord> organizations,
                                      std::optional<std::vector<store::CollectionRecord>> collections) {
  // The store is written first because the reload below reads the stored rows. If that reload
  // fails, the error is returned although the new lists are already saved.
  store::SyncPlan plan;
  plan.organizations = std::move(organizations);
  plan.collections = std::move(collections);
  if (auto applied = ctx.store.apply_sync(ctx.profile_id, std::move(plan)); !applied) {
    return std::unexpected(AppError::from_store_error(applied.error()));
  }
  if (auto keys = vault::refresh_org_keys(ctx.store, *ctx.session); !keys) {
    return std::unexpected(AppError::from_vault_error(keys.error()));
  }
  return {};
}

AppResult<void> replace_collections(const OrgContext& ctx, std::vector<store::CollectionRecord> collections) {
  // Goes through apply_pull instead of the direct apply_sync used for organizations, which would
  // stamp last_sync_at. No key reload follows, as this write does not change the organization
  // rows.
  store::PullPlan plan;
  plan.plan.collections = std::move(collections);
  if (auto applied = store::apply_pull(ctx.store, ctx.profile_id, std::move(plan)); !applied) {
    return std::unexpected(AppError::from_store_error(applied.error()));
  }
  return {};
}

void sync_after_org_change(AppState& state) {
  // Comes before the sync, so peers are told of the change even when the sync fails.
  state.notify_lan_peers();
  if (auto synced = state.run_sync(); !synced) {
    store::named_logger(kOrgGuardLog)->info("sync depois de mudar organizações: {}", synced.error().message);
  }
}

}  // namespace tessary::app::commands
