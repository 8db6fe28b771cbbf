#pragma once
// The administration console's one road to the account server: a request
// passes only when its method and path are on a fixed list, its query and
// (for the audit-log search) its body are of the expected shape. Anything
// else is refused before the vault is consulted.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/http_client.h"
#include "app/commands/dispatcher.h"
#include "app/error.h"

namespace tessary::app::commands {

// Segment by segment equal, where "{}" takes 1 to 64 ASCII letters, digits
// or "-". The route is the path without its query.
[[nodiscard]] bool path_matches_pattern(std::string_view pattern, std::string_view route);

// A JSON string that is not blank after trimming, has at most `limit`
// characters and no C0/C1 control character or DEL.
[[nodiscard]] bool is_short_text(const nlohmann::json& value, std::size_t limit);

// "2024-01-02T03:04:05Z", optionally with 1 to 6 fraction digits before
// the Z; only the shape is checked.
[[nodiscard]] bool is_audit_timestamp(std::string_view text);

// The method to send when `method` (already upper-cased), `path` (with its
// optional query) and `body` may reach the server; FORBIDDEN "Operação de
// administração não permitida pelo app" otherwise.
[[nodiscard]] AppResult<api::Method> check_admin_request(std::string_view method, std::string_view path,
                                                         const std::optional<nlohmann::json>& body);

// The Portuguese error for a refusal of an administration request on `path`.
[[nodiscard]] AppError admin_request_error(const api::ApiError& error, std::string_view path);

// Arguments `method`, `path`, `body` (optional); answers the server's JSON.
CommandAnswer admin_request(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
