/*
 * Parses an address to decide whether it points at this machine and whether the program may
 * contact it. The host comparison works on the encoded text, so the URL functions parse first and
 * hand over the host as written.
 */
#include "sync/api/url_rules.h"

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

namespace tessary::api {

bool is_loopback_host(std::string_view encoded_host) {
  return encoded_host == "localhost" || encoded_host == "127.0.0.1" || encoded_host == "[::1]";
}

bool is_loopback_url(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  // A URL such as "mailto:a" parses but has no authority, hence no host to compare.
  return parsed && parsed->has_authority() && is_loopback_host(parsed->encoded_host());
}

bool is_loopback_http_url(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed && parsed->scheme_id() == boost::urls::scheme::http && parsed->has_authority() &&
         is_loopback_host(parsed->encoded_host());
}

std::expected<std::string, std::string> check_server_url(std::string_view url, bool allow_loopback_http) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::unexpected("endereço do servidor inválido");
  }
  auto scheme = parsed->scheme_id();
  if (scheme == boost::urls::scheme::https) return std::string("https");
  if (scheme == boost::urls::scheme::http && allow_loopback_http && is_loopback_host(parsed->encoded_host())) {
    return std::string("http");
  }
  return std::unexpected("o endereço do servidor precisa usar https");
}

}  // namespace tessary::api
