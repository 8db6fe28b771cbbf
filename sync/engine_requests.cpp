/*
 * Builds the account-server requests of a sync and reduces each answer to JSON, a bare success or
 * an error. Most functions follow one chain: check the id, form path and body, send, check the
 * status, then parse the answer body or drop it. The exception is the change of an item's deleted
 * state, which is handed to the api layer. Token and tenant come from the context on each call,
 * and nothing is kept between calls.
 */
#include "sync/engine_requests.h"

#include <utility>

#include "api/input_checks.h"
#include "api/request.h"

namespace tessary::sync {
namespace {

using api::Method;

api::HttpRequest make_request(const SyncContext& ctx, Method method, std::string_view path,
                              const std::optional<nlohmann::json>& body) {
  api::HttpRequest request = api::build_api_request(ctx.api, method, path, ctx.access_token, ctx.tenant);
  // An absent body leaves the request without one; that differs from a body holding JSON null.
  if (body) api::set_json_body(request, *body);
  return request;
}

ApiResult<api::HttpResponse> exchange(const SyncContext& ctx, Method method, std::string_view path,
                                      const std::optional<nlohmann::json>& body) {
  auto response = api::send_request(make_request(ctx, method, path, body));
  // A failed transfer returns here, so the status check only sees real answers.
  if (!response) return std::unexpected(response.error());
  return api::check_status(std::move(*response));
}

ApiResult<nlohmann::json> exchange_json(const SyncContext& ctx, Method method, std::string_view path,
                                        const std::optional<nlohmann::json>& body) {
  auto response = exchange(ctx, method, path, body);
  if (!response) return std::unexpected(response.error());
  return api::read_json(*response);
}

// The answer body is not parsed, so an empty one is fine here, where exchange_json would fail on
// it.
ApiResult<void> exchange_status(const SyncContext& ctx, Method method, std::string_view path) {
  auto response = exchange(ctx, method, path, std::nullopt);
  if (!response) return std::unexpected(response.error());
  return {};
}

// Keeps the key in the body when there is no value: a top-level folder "A" is sent as
// {"name":"A","parentId":null,"collectionId":null}.
nlohmann::json text_or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

ApiResult<nlohmann::json> create_folder(const SyncContext& ctx, const std::string& name,
                                        const std::optional<std::string>& parent_id,
                                        const std::optional<std::string>& collection_id) {
  nlohmann::json body = {
      {"name", name}, {"parentId", text_or_null(parent_id)}, {"collectionId", text_or_null(collection_id)}};
  return exchange_json(ctx, Method::Post, "/api/folders", body);
}

ApiResult<nlohmann::json> update_folder(const SyncContext& ctx, std::string_view id, const std::string& name) {
  // The path below uses the checked value, not the argument, so text with a slash or a query
  // cannot lead to another route.
  auto checked = api::parse_id(id);
  if (!checked) return std::unexpected(checked.error());
  // Only the name is sent; this request does not move a folder to another parent or collection.
  return exchange_json(ctx, Method::Put, "/api/folders/" + *checked, nlohmann::json{{"name", name}});
}

ApiResult<void> delete_folder(const SyncContext& ctx, std::string_view id) {
  auto checked = api::parse_id(id);
  if (!checked) return std::unexpected(checked.error());
  return exchange_status(ctx, Method::Delete, "/api/folders/" + *checked);
}

ApiResult<nlohmann::json> create_cipher(const SyncContext& ctx, nlohmann::json body) {
  return exchange_json(ctx, Method::Post, "/api/ciphers", body);
}

ApiResult<nlohmann::json> update_cipher(const SyncContext& ctx, std::string_view id, nlohmann::json body,
                                        const std::optional<std::string>& base_revision) {
  auto checked = api::parse_id(id);
  if (!checked) return std::unexpected(checked.error());
  // The body is this function's own copy, so the caller's JSON stays as it was. Without a base
  // revision the field is not added.
  if (base_revision) body["lastKnownRevisionDate"] = *base_revision;
  return exchange_json(ctx, Method::Put, "/api/ciphers/" + *checked, body);
}

ApiResult<void> delete_cipher(const SyncContext& ctx, std::string_view id) {
  auto checked = api::parse_id(id);
  if (!checked) return std::unexpected(checked.error());
  return exchange_status(ctx, Method::Delete, "/api/ciphers/" + *checked);
}

ApiResult<void> set_cipher_deleted(const SyncContext& ctx, std::string_view id, bool deleted) {
  // The qualified name reaches the api function of the same name; this one only unpacks the
  // context for it.
  return api::set_cipher_deleted(ctx.api, ctx.access_token, ctx.tenant, id, deleted);
}

ApiResult<nlohmann::json> fetch_sync(const SyncContext& ctx) {
  return exchange_json(ctx, Method::Get, "/api/sync", std::nullopt);
}

// For "Folders" the text ends in: falta a lista "Folders". As a Decode error it is handled like an
// answer body that could not be read.
api::ApiError incomplete_sync_answer(std::string_view name) {
  return api::ApiError::decode("resposta de sincronização incompleta: falta a lista \"" + std::string(name) + "\"");
}

}  // namespace tessary::sync
