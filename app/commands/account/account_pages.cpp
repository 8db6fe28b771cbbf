/*
 * Opens one of a fixed set of the account server's pages in the user's browser. The page name from
 * the interface only selects a table row and never becomes part of the address itself.
 */
#include "app/commands/account/account_pages.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "api/url_rules.h"
#include "app/commands/account/account_guard.h"
#include "app/state/app_state.h"

namespace tessary::app::commands {
namespace {

struct WebPage {
  std::string_view key;
  // Appended directly to the normalized server address, so each path starts with its own slash.
  std::string_view path;
};
constexpr std::array<WebPage, 6> kWebPages = {{
    {"vault", "/vault"},
    {"account", "/settings"},
    {"passkeys", "/settings?tab=passkeys"},
    {"emergency", "/settings?tab=emergency"},
    {"notifications", "/settings?tab=notifications"},
    {"help", "/help"},
}};

}  // namespace

CommandAnswer open_web(AppState* state, CommandArgs& args) {
  auto page = args.text("page");
  if (!page) return reject(std::move(page.error()));
  const auto* found = std::ranges::find_if(kWebPages, [&](const WebPage& p) { return p.key == *page; });
  if (found == kWebPages.end()) return reject(AppError::make("INVALID_INPUT", "Página desconhecida"));

  // account_server_url gives the address unchecked and also works on a locked vault, so it is
  // validated here before anything is opened.
  auto normalized = api::normalize_server_url(account_server_url(*state));
  if (!normalized) return reject(AppError::make("INVALID_INPUT", "Endereço do servidor inválido"));
  if (auto opened = state->host().open_url(*normalized + std::string(found->path)); !opened) {
    return reject(AppError::make("OPEN_URL", opened.error()));
  }
  return answer_null();
}

}  // namespace tessary::app::commands
