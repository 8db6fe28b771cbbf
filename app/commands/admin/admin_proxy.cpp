/*
 * Forwards administration requests to the server when their method and path are on a fixed list,
 * with extra rules for the query and for the audit search body. admin_request normalises the
 * method and lets check_admin_request decide before it asks for an account context, so a forbidden
 * request is refused the same way whatever state the vault is in. An accepted one goes out with
 * the context's token and tenant, and the server's answer comes back as JSON text. Failures pass
 * through admin_request_error, which tries its own texts before the shared ones of
 * map_admin_error.
 */
#include "app/commands/admin/admin_proxy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "api/input_checks.h"
#include "api/path_screen.h"
#include "api/request.h"
#include "app/commands/admin/admin_guard.h"
#include "app/state/app_state.h"
#include "crypto/unicode.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

using api::Method;

// In a pattern, "{}" stands for exactly one path segment that is_placeholder_value accepts;
// everything else must match byte for byte.
struct Route {
  Method method;
  std::string_view pattern;
};

// These two have names because check_admin_request compares a matched row's pattern with them to
// apply its extra rules; the table and that check must keep using the same text.
constexpr std::string_view kMemberRoute = "/api/tenant/members/{}";
constexpr std::string_view kAuditSearch = "/api/tenant/audit-log/search";

// Tried in order; the first match decides.
constexpr std::array<Route, 37> kRoutes{{
    {Method::Get, "/api/accounts/profile"},
    {Method::Put, "/api/accounts/profile"},
    {Method::Get, "/api/tenant"},
    {Method::Put, "/api/tenant"},
    {Method::Get, "/api/tenant/stats"},
    {Method::Post, kAuditSearch},
    {Method::Get, "/api/tenant/ip-restriction"},
    {Method::Put, "/api/tenant/ip-restriction"},
    {Method::Get, "/api/tenant/members"},
    {Method::Post, "/api/tenant/members/invite"},
    {Method::Put, "/api/tenant/members/{}/role"},
    {Method::Put, "/api/tenant/members/{}/deactivate"},
    {Method::Put, "/api/tenant/members/{}/reactivate"},
    {Method::Put, "/api/tenant/members/{}/verify-email"},
    {Method::Post, "/api/tenant/members/{}/resend-verification"},
    {Method::Delete, kMemberRoute},
    {Method::Get, "/api/tenant/invites"},
    {Method::Delete, "/api/tenant/invites/{}"},
    {Method::Get, "/api/tenant/org-access/{}"},
    {Method::Put, "/api/tenant/org-access/{}"},
    {Method::Get, "/api/tenant/roles"},
    {Method::Post, "/api/tenant/roles"},
    {Method::Put, "/api/tenant/roles/{}"},
    {Method::Delete, "/api/tenant/roles/{}"},
    {Method::Get, "/api/tenant/permissions"},
    {Method::Get, "/api/tenant/policies"},
    {Method::Put, "/api/tenant/policies/{}"},
    {Method::Get, "/api/tenant/sso"},
    {Method::Post, "/api/tenant/sso"},
    {Method::Delete, "/api/tenant/sso"},
    {Method::Get, "/api/organizations"},
    {Method::Get, "/api/organizations/{}/collections"},
    {Method::Get, "/api/organizations/{}/collections/{}/access"},
    {Method::Put, "/api/organizations/{}/collections/{}/access"},
    {Method::Get, "/api/organizations/{}/scim"},
    {Method::Post, "/api/organizations/{}/scim/token"},
    {Method::Delete, "/api/organizations/{}/scim"},
}};

AppError forbidden() { return AppError::make("FORBIDDEN", "Operação de administração não permitida pelo app"); }

// Takes 1 to 64 ASCII letters, digits or hyphens, so a 36-character UUID fits. Dots and percent
// signs are out, which keeps ".." and "%2F" from filling a placeholder.
bool is_placeholder_value(std::string_view segment) {
  if (segment.empty() || segment.size() > 64) return false;
  return std::ranges::all_of(segment, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The next segment of `text` after `pos` (which moves past its "/").
std::string_view next_segment(std::string_view text, std::size_t& pos) {
  // When no "/" is left, find gives npos and min turns it into the end of the text. The position
  // then becomes size + 1, the mark that nothing remains. "/a" yields "" with position 1, then "a"
  // with position 3. Callers must stop there, since substr throws for a start past the end.
  const std::size_t end = std::min(text.find('/', pos), text.size());
  std::string_view segment = text.substr(pos, end - pos);
  pos = end + 1;
  return segment;
}

// Methods are compared in the exact spelling of method_name, so the caller has to bring the
// upper-case form. The pointer goes into the constant table and stays valid; null means no row
// matched.
const Route* find_route(std::string_view method, std::string_view route) {
  for (const Route& row : kRoutes) {
    if (api::method_name(row.method) == method && path_matches_pattern(row.pattern, route)) return &row;
  }
  return nullptr;
}

bool is_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A JSON integer written without fraction or exponent, within [low, high].
bool is_whole_number_in(const nlohmann::json& value, std::uint64_t low, std::uint64_t high) {
  // Unsigned values go first because is_number_integer is true for them as well, and reading a
  // large one as signed would change it.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n >= low && n <= high;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // Negative numbers are refused before the cast, which would turn -1 into the largest unsigned
    // value.
    return n >= 0 && static_cast<std::uint64_t>(n) >= low && static_cast<std::uint64_t>(n) <= high;
  }
  return false;
}

bool is_audit_member_allowed(const std::string& key, const nlohmann::json& value) {
  if (key == "q") return is_short_text(value, 100);
  if (key == "category") return is_short_text(value, 50);
  if (key == "from" || key == "to") return value.is_string() && is_audit_timestamp(value.get_ref<const std::string&>());
  if (key == "limit") return is_whole_number_in(value, 1, 200);
  if (key == "offset") return is_whole_number_in(value, 0, 9'999'999);
  // One unknown key refuses the whole body, so a new search filter needs a line above.
  return false;
}

bool is_audit_body_allowed(const std::optional<nlohmann::json>& body) {
  // An absent body is refused, but an empty object passes, as no member fails the test.
  if (!body || !body->is_object()) return false;
  return std::ranges::all_of(body->items(),
                             [](const auto& member) { return is_audit_member_allowed(member.key(), member.value()); });
}

// Keyed by the server's error code, unlike the table in map_admin_error, which goes by message
// text.
struct RoleMessage {
  std::string_view code;
  std::string_view message;
};

constexpr std::array<RoleMessage, 4> kRoleMessages{{
    {"LAST_ORG_OWNER",
     "Não dá para tirar o único Owner da organização: defina outro Owner antes de remover o acesso dele"},
    {"ORG_SELF_ELEVATION",
     "Você não pode aumentar o seu próprio acesso a uma organização: peça a outro Owner ou Admin"},
    {"ORG_ROLE_NOT_ASSIGNABLE",
     "Seu acesso não permite conceder este papel na organização: peça ao Owner do workspace ou a um Owner/Admin da "
     "organização"},
    {"ORG_MEMBER_NOT_MANAGEABLE",
     "Este membro tem um papel acima do seu na organização: só quem está no mesmo nível ou acima pode alterar ou "
     "remover o acesso dele"},
}};

}  // namespace

bool path_matches_pattern(std::string_view pattern, std::string_view route) {
  std::size_t p = 0;
  std::size_t r = 0;
  // Both texts advance one segment per turn, and the loop ends as soon as either runs out.
  // "/api/tenant/" does not match "/api/tenant": after "tenant" the route still has an empty
  // segment left.
  while (p <= pattern.size() && r <= route.size()) {
    const std::string_view expected = next_segment(pattern, p);
    const std::string_view segment = next_segment(route, r);
    if (expected == "{}" ? !is_placeholder_value(segment) : expected != segment) return false;
  }
  // Equal only when both ran out at the same segment.
  return p > pattern.size() && r > route.size();
}

// The limit counts code points and not bytes, so "ção" is 3 although it takes 5 bytes in UTF-8.
// Text of white space alone is refused, as is a value that is no string.
bool is_short_text(const nlohmann::json& value, std::size_t limit) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (crypto::trim_white_space(text).empty()) return false;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = api::next_code_point(text, pos);
    // The count rises before the comparison, so exactly limit characters pass and the next one
    // fails. A sequence that gives no code point refuses the text, and has to be tested before c
    // is read.
    if (!c || api::is_control_character(*c) || ++count > limit) return false;
  }
  return true;
}

bool is_audit_timestamp(std::string_view text) {
  // The shortest form ends in "Z" right after the seconds, at 20 characters; the longest has a
  // point and six digits more, at 27. The lower bound also makes the fixed positions below valid
  // to read.
  if (text.size() < 20 || text.size() > 27) return false;
  const auto digits = [&](std::size_t at, std::size_t n) { return is_ascii_digits(text.substr(at, n)); };
  if (!digits(0, 4) || text[4] != '-' || !digits(5, 2) || text[7] != '-' || !digits(8, 2) || text[10] != 'T' ||
      !digits(11, 2) || text[13] != ':' || !digits(14, 2) || text[16] != ':' || !digits(17, 2)) {
    return false;
  }
  if (text.size() == 20) return text[19] == 'Z';
  // The point, the "Z" and the 19 characters before them make 21, so the rest are fraction digits:
  // 3 for a text of 24. At 21 there are none, and is_ascii_digits refuses an empty run.
  return text[19] == '.' && text.back() == 'Z' && digits(20, text.size() - 21);
}

AppResult<Method> check_admin_request(std::string_view method, std::string_view path,
                                      const std::optional<nlohmann::json>& body) {
  // The table holds no queries, so the route is cut at the "?". Without one, mark is npos and
  // substr takes the whole path.
  const std::size_t mark = path.find('?');
  const std::string_view route = path.substr(0, mark);
  const Route* row = find_route(method, route);
  if (row == nullptr) return std::unexpected(forbidden());
  if (mark != std::string_view::npos) {
    // The one query the console sends: removing a member for good.
    const bool member_delete = row->method == Method::Delete && row->pattern == kMemberRoute;
    // A bare "?" is refused too, since the empty rest differs from the one text accepted.
    if (!member_delete || path.substr(mark + 1) != "purge=true") return std::unexpected(forbidden());
  }
  if (row->pattern == kAuditSearch && !is_audit_body_allowed(body)) return std::unexpected(forbidden());
  // The client's own screening too, so nothing it would refuse later
  // (encoded separators, dot segments) is reported as a network failure.
  if (!api::is_api_path_allowed(path)) return std::unexpected(forbidden());
  return row->method;
}

// The codes in kRoleMessages are tried first, then the organization case, then the shared texts;
// only errors that carry a server status can take the first two ways.
AppError admin_request_error(const api::ApiError& error, std::string_view path) {
  if (error.is(api::ApiError::Kind::Status)) {
    for (const auto& role : kRoleMessages) {
      if (error.code() == role.code) return AppError::make(error.code(), std::string(role.message));
    }
    // map_admin_error knows this same English text but answers with the workspace wording, so
    // organization paths have to be caught before it.
    if (error.http_status() == 403 && error.detail() == "Insufficient permissions" &&
        path.starts_with("/api/organizations/")) {
      return AppError::make(error.code(),
                            "Seu papel não permite esta ação (é preciso ser Owner ou Admin da "
                            "organização e ter a permissão no workspace)");
    }
  }
  return map_admin_error(AppError::from_vault_error(vault::VaultError::api(error)));
}

CommandAnswer admin_request(AppState* state, CommandArgs& args) {
  auto method = args.text("method");
  if (!method) return reject(std::move(method.error()));
  auto path = args.text("path");
  if (!path) return reject(std::move(path.error()));
  auto body = args.opt_any("body");
  if (!body) return reject(std::move(body.error()));
  // Turns "get" into "GET", the form find_route compares with. Only a to z change, whatever the
  // locale.
  std::ranges::transform(*method, method->begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });

  auto allowed = check_admin_request(*method, *path, *body);
  if (!allowed) return reject(allowed.error());
  auto ctx = require_account_for_admin(*state);
  if (!ctx) return reject(ctx.error());
  // The method is the one from the matched row, while the path goes out as given, including the
  // accepted query.
  auto answer = api::request_json(ctx->client, *allowed, *path, ctx->access_token, ctx->tenant, *body);
  if (!answer) return reject(admin_request_error(answer.error(), *path));
  return answer->dump();
}

}  // namespace tessary::app::commands
