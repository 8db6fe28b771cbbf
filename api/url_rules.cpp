#include "api/url_rules.h"

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

#include "crypto/unicode.h"

namespace tessary::api {
namespace {

constexpr std::uint16_t kMaxPort = 65535;

// An absolute URL; a fragment is allowed, as a browser's reader allows it.
auto parse_url(std::string_view text) { return boost::urls::parse_uri(text); }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Compares the parsed host, not its spelling: "[0:0::1]" is "[::1]" and
// "LocalHost" is "localhost"; a percent escape keeps a name from counting.
bool has_loopback_host(const boost::urls::url_view& url) {
  if (!url.has_authority()) return false;
  // The parser reads "http://127.0.0.1.example.org" as the host 127.0.0.1
  // followed by the path ".example.org": a path after an authority begins
  // with "/", so such a text names another host.
  if (!url.encoded_path().empty() && !url.encoded_path().starts_with('/')) return false;
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4: return url.host_ipv4_address() == boost::urls::ipv4_address(0x7F000001u);
    case boost::urls::host_type::ipv6: return url.host_ipv6_address() == boost::urls::ipv6_address::loopback();
    case boost::urls::host_type::name: return ascii_iequals(url.encoded_host(), "localhost");
    default: return false;
  }
}

// The parser takes any run of digits as a port; a URL reader refuses one
// that no socket can have.
bool port_in_range(const boost::urls::url_view& url) {
  std::string_view port = url.port();
  while (port.starts_with('0')) port.remove_prefix(1);
  if (port.size() > 5) return false;
  std::uint32_t value = 0;
  for (char c : port) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value <= kMaxPort;
}

}  // namespace

bool is_loopback_url(std::string_view url) {
  auto parsed = parse_url(url);
  return parsed && has_loopback_host(*parsed);
}

bool is_loopback_http(std::string_view url) {
  auto parsed = parse_url(url);
  return parsed && parsed->scheme_id() == boost::urls::scheme::http && has_loopback_host(*parsed);
}

std::optional<std::string> normalize_server_url(std::string_view text) {
  std::string_view trimmed = crypto::trim_white_space(text);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  auto parsed = parse_url(trimmed);
  if (!parsed) return std::nullopt;
  if (parsed->scheme_id() != boost::urls::scheme::https && !is_loopback_http(trimmed)) return std::nullopt;
  if (!parsed->encoded_user().empty() || !parsed->encoded_password().empty()) return std::nullopt;
  if (!parsed->has_authority() || parsed->encoded_host().empty() || !port_in_range(*parsed)) return std::nullopt;
  return std::string(trimmed);
}

std::expected<std::string, std::string> check_server_url(std::string_view url, bool allow_loopback_http) {
  auto parsed = parse_url(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::unexpected("endereço do servidor inválido");
  }
  auto scheme = parsed->scheme_id();
  if (scheme == boost::urls::scheme::https) return std::string("https");
  if (allow_loopback_http && is_loopback_http(url)) return std::string("http");
  return std::unexpected("o endereço do servidor precisa usar https");
}

}  // namespace tessary::api
