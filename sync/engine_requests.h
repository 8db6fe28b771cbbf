#pragma once
// The account-server requests of the push and the pull. Every id passes the
// canonical-UUID check before it enters a path (Status 400 "INVALID_INPUT"
// "Identificador inválido" otherwise, and nothing is sent); an answer body
// that is not JSON is Decode.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "sync/sync_context.h"

namespace tessary::sync {

template <class T>
using ApiResult = std::expected<T, api::ApiError>;

// POST /api/folders {name, parentId, collectionId}; the server's folder object.
[[nodiscard]] ApiResult<nlohmann::json> create_folder(const SyncContext& ctx, const std::string& name,
                                                      const std::optional<std::string>& parent_id,
                                                      const std::optional<std::string>& collection_id);
// PUT /api/folders/{id} {name}; the server's folder object.
[[nodiscard]] ApiResult<nlohmann::json> update_folder(const SyncContext& ctx, std::string_view id,
                                                      const std::string& name);
// DELETE /api/folders/{id}; the status only.
[[nodiscard]] ApiResult<void> delete_folder(const SyncContext& ctx, std::string_view id);

// POST /api/ciphers with the item body; the server's item object.
[[nodiscard]] ApiResult<nlohmann::json> create_cipher(const SyncContext& ctx, nlohmann::json body);
// PUT /api/ciphers/{id} with the item body plus "lastKnownRevisionDate" when
// a base revision is known; the server's item object.
[[nodiscard]] ApiResult<nlohmann::json> update_cipher(const SyncContext& ctx, std::string_view id, nlohmann::json body,
                                                      const std::optional<std::string>& base_revision);
// DELETE /api/ciphers/{id}; the status only.
[[nodiscard]] ApiResult<void> delete_cipher(const SyncContext& ctx, std::string_view id);
// PUT /api/ciphers/{id}/delete or /restore.
[[nodiscard]] ApiResult<void> set_cipher_deleted(const SyncContext& ctx, std::string_view id, bool deleted);

// GET /api/sync: the server's whole state of the account.
[[nodiscard]] ApiResult<nlohmann::json> fetch_sync(const SyncContext& ctx);
// The Decode error of a sync answer that lacks the list `name`: nothing is
// ever concluded from an incomplete answer.
[[nodiscard]] api::ApiError incomplete_sync_answer(std::string_view name);

}  // namespace tessary::sync
