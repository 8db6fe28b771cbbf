/*
 * Decides what happens to an address the window is asked to load, and words the related log and
 * user texts. The embedded origin is tested first, then the cause and gesture, and only then the
 * scheme, with refusal as the result for whatever is left. Addresses are parsed with Boost.URL,
 * and one that does not parse is refused.
 */
#include "app/navigation_policy.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <boost/url/parse.hpp>

#include "app/app_identity.h"

namespace tessary::app {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool is_embedded_origin(std::string_view uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return false;
  // The whole origin must match: a port or user name, as in "localhost:8080" or "x@localhost",
  // makes it foreign.
  return lower(parsed->scheme()) == kAssetScheme && parsed->has_authority() && parsed->encoded_host() == "localhost" &&
         !parsed->has_port() && !parsed->has_userinfo();
}

NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause, UserGesture gesture) {
  if (is_embedded_origin(uri)) return NavigationDecision::allow;
  if (cause != NavigationCause::link_click || gesture != UserGesture::yes) return NavigationDecision::refuse;
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return NavigationDecision::refuse;
  const auto scheme = lower(parsed->scheme());
  // Web links need a non-empty host, while mailto below is accepted without one because its
  // addresses have no authority.
  if ((scheme == "https" || scheme == "http") && parsed->has_authority() && !parsed->encoded_host().empty()) {
    return NavigationDecision::open_externally;
  }
  if (scheme == "mailto") return NavigationDecision::open_externally;
  return NavigationDecision::refuse;
}

std::string navigation_log_text(std::string_view uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) {
    // Many data: addresses are not valid URIs; their scheme is still worth logging.
    const auto colon = uri.find(':');
    const auto scheme = uri.substr(0, colon);
    // With no colon, scheme holds the entire address, so the npos test keeps that text out of the
    // log. An unparsable "data:text/html,<b>" gives "data:".
    const bool named = colon != std::string_view::npos && !scheme.empty() &&
                       std::isalpha(static_cast<unsigned char>(scheme.front())) &&
                       std::all_of(scheme.begin(), scheme.end(), [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                       });
    return named ? lower(scheme) + ":" : std::string("(endereço inválido)");
  }
  auto text = lower(parsed->scheme()) + ":";
  if (parsed->has_authority()) text += "//" + lower(parsed->encoded_host());
  return text;
}

std::string opener_failure_text(OpenerFailure failure, std::string_view uri) {
  std::string text = failure == OpenerFailure::no_handler ? "Nenhum programa está configurado para abrir links da web."
                                                          : "O programa que abre links da web não pôde ser iniciado.";
  text += " Abra este endereço no navegador: ";
  text += uri;
  return text;
}

}  // namespace tessary::app
