/*
 * Three command handlers of one shape: each reads its text arguments in order, rejects on the
 * first that can't be read, and passes the texts to a helper in the anonymous namespace. The
 * helper returns an AppResult, which the handler turns into a rejection or an answer. The sign-on
 * test sends one GET to the typed address and reads the reply as JSON, the export checks path and
 * size before writing, and the page opener hands an address to the host. Nothing is kept here
 * between calls.
 */
#include "app/commands/admin/admin_utilities.h"

#include <fmt/format.h>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/http_client.h"
#include "api/request.h"
#include "api/url_rules.h"
#include "app/commands/admin/admin_guard.h"
#include "app/commands/files/local_files.h"
#include "app/commands/files/path_checks.h"
#include "app/state/app_state.h"
#include "crypto/unicode.h"

namespace tessary::app::commands {
namespace {

constexpr std::array<std::string_view, 1> kCsv = {"csv"};
// Three bytes, U+FEFF in UTF-8. Some spreadsheet programs need it to read the accented letters of
// a CSV as UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSettingsPage = "/admin/tenant-settings";
constexpr std::chrono::milliseconds kSsoTestTimeout{8'000};

AppError sso_test_error(std::string message) { return AppError::make("SSO_TEST", std::move(message)); }

// The member as a trimmed text; missing or not a text counts as empty.
std::string trimmed_member(const nlohmann::json& document, const char* key) {
  // With a const document, operator[] on a missing key is undefined behaviour, so the key is
  // looked up with find. A number gives an empty text too: {"issuer": 5} reads as "".
  const auto it = document.find(key);
  if (it == document.end() || !it->is_string()) return {};
  return std::string(crypto::trim_white_space(it->get_ref<const std::string&>()));
}

AppResult<std::string> read_issuer(const api::HttpResponse& response) {
  // The false turns off exceptions: malformed JSON comes back as a discarded value, tested next.
  auto document = nlohmann::json::parse(response.body, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return std::unexpected(sso_test_error("a resposta do provedor não é uma configuração OIDC"));
  }
  std::string issuer = trimmed_member(document, "issuer");
  // All three members must be present though only the issuer is returned; one holding just blanks
  // was trimmed to "" and counts as missing.
  if (issuer.empty() || trimmed_member(document, "authorization_endpoint").empty() ||
      trimmed_member(document, "token_endpoint").empty()) {
    return std::unexpected(
        sso_test_error("a configuração do provedor está incompleta (issuer, authorization_endpoint, token_endpoint)"));
  }
  return issuer;
}

AppResult<std::string> test_sso_authority(std::string_view typed) {
  // Trailing slashes go as well, so that the path appended below starts with a single one: an
  // input ending in "/t//" ends in "/t".
  std::string_view authority = crypto::trim_white_space(typed);
  while (authority.ends_with('/')) authority.remove_suffix(1);
  auto protocol = api::check_server_url(authority, true);
  if (!protocol) return std::unexpected(AppError::make("INVALID_INPUT", "Use https:// na URL do provedor"));

  api::HttpClientOptions options;
  options.request_timeout = kSsoTestTimeout;
  options.connect_timeout = kSsoTestTimeout;  // bounded by the whole request alone
  auto client = api::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(sso_test_error(client.error().message()));

  const std::string discovery = std::string(authority) + "/.well-known/openid-configuration";
  api::HttpRequest request;
  request.client = std::move(*client);
  request.method = api::Method::Get;
  request.url = discovery;
  request.protocol = *protocol;
  auto response = api::send_request(request);
  if (!response) {
    return std::unexpected(
        sso_test_error(fmt::format("não foi possível acessar o provedor: {}", response.error().detail())));
  }
  // An unsuccessful status still arrives as a response, not as an error, so it is checked apart;
  // the message shows the full address tried.
  if (!response->success()) {
    return std::unexpected(sso_test_error(fmt::format("o provedor respondeu {} em {}", response->status, discovery)));
  }
  return read_issuer(*response);
}

AppResult<void> export_csv(AppState* state, std::string_view path, std::string_view content) {
  auto checked = check_file_path(path, kCsv);
  if (!checked) return std::unexpected(checked.error());
  // The limit counts the text without the mark, so the largest file is 20,971,520 + 3 = 20,971,523
  // bytes.
  if (content.size() > kMaxCsvExportBytes) {
    return std::unexpected(AppError::make("INVALID_INPUT", "Lista grande demais para exportar"));
  }
  std::string bytes;
  bytes.reserve(kByteOrderMark.size() + content.size());
  bytes.append(kByteOrderMark).append(content);
  // A failed save leaves an older file whole and no partial one behind.
  return write_file_replacing(std::filesystem::path(*checked), bytes, temporaries_of(state));
}

AppResult<void> open_admin_page(AppState& state, std::string_view page) {
  const std::string base = account_server_url(state);
  // This test only picks a different message; the exact comparison below would refuse such values
  // too. That comparison also turns away the settings page with a query or a trailing slash.
  if (page.empty() || !page.starts_with('/')) {
    return std::unexpected(AppError::make("INVALID_INPUT", "Link não permitido pelo app"));
  }
  if (page != kSettingsPage) return std::unexpected(AppError::make("INVALID_INPUT", "Página desconhecida"));
  auto normalized = api::normalize_server_url(base);
  if (!normalized) return std::unexpected(AppError::make("INVALID_INPUT", "Endereço do servidor inválido"));
  if (auto opened = state.host().open_url(*normalized + std::string(page)); !opened) {
    return std::unexpected(AppError::make("OPEN_URL", opened.error()));
  }
  return {};
}

CommandAnswer answer_void(const AppResult<void>& result) {
  if (!result) return reject(result.error());
  return answer_null();
}

}  // namespace

CommandAnswer admin_sso_test(AppState*, CommandArgs& args) {
  auto authority = args.text("authority");
  if (!authority) return reject(std::move(authority.error()));
  auto issuer = test_sso_authority(*authority);
  if (!issuer) return reject(issuer.error());
  return answer_string(*issuer);
}

CommandAnswer admin_export_csv(AppState* state, CommandArgs& args) {
  auto path = args.text("path");
  if (!path) return reject(std::move(path.error()));
  auto content = args.text("content");
  if (!content) return reject(std::move(content.error()));
  return answer_void(export_csv(state, *path, *content));
}

// The state is dereferenced unchecked, so it must not be null here.
CommandAnswer admin_open_url(AppState* state, CommandArgs& args) {
  auto url = args.text("url");
  if (!url) return reject(std::move(url.error()));
  return answer_void(open_admin_page(*state, *url));
}

}  // namespace tessary::app::commands
