#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>
#include <boost/url/url.hpp>

#include "api/input_checks.h"
#include "api/url_rules.h"
#include "clients/sends_client.h"
#include "crypto/unicode.h"

namespace tessary::clients {
namespace {

namespace urls = boost::urls;

constexpr std::size_t kMaxLinkBytes = 2047;
constexpr std::uint32_t kMaxPort = 65535;
constexpr std::uint32_t kHttpsPort = 443;

// An absolute URL with scheme and host lower-cased and dot segments
// resolved, as a browser's reader leaves it. A browser keeps the path's
// percent-escapes as they are, while normalizing would decode some of them:
// a path holding one is refused before that.
std::optional<urls::url> parse_normalized(std::string_view text) {
  auto parsed = urls::parse_uri(text);
  if (!parsed || parsed->encoded_path().contains('%')) return std::nullopt;
  urls::url url(*parsed);
  url.normalize();
  return url;
}

bool has_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = api::next_code_point(text, pos);
    if (!c || crypto::is_white_space(*c)) return true;
  }
  return false;
}

// The port as a number, none when it is absent, empty or the https default;
// a port no socket can have makes the whole address unusable.
struct Port {
  bool valid = true;
  std::optional<std::uint32_t> number;
  bool operator==(const Port&) const = default;
};

Port port_of(const urls::url& url) {
  std::string_view text = url.port();
  if (!url.has_port() || text.empty()) return {};
  while (text.size() > 1 && text.starts_with('0')) text.remove_prefix(1);
  if (text.size() > 5) return {false, std::nullopt};
  std::uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  if (value > kMaxPort) return {false, std::nullopt};
  if (url.scheme_id() == urls::scheme::https && value == kHttpsPort) return {};
  return {true, value};
}

bool is_send_path(std::string_view path) {
  constexpr std::string_view prefix = "/send/";
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return false;
  for (char c : path.substr(prefix.size())) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string_view> host_of(const urls::url& url) {
  if (!url.has_authority()) return std::nullopt;
  return url.encoded_host();
}

bool same_https_server(const urls::url& link, std::string_view base_address) {
  if (link.scheme_id() != urls::scheme::https) return false;
  auto base = parse_normalized(base_address);
  if (!base || base->scheme_id() != urls::scheme::https) return false;
  const Port link_port = port_of(link);
  const Port base_port = port_of(*base);
  return link_port.valid && base_port.valid && host_of(link) == host_of(*base) && link_port == base_port;
}

}  // namespace

bool is_send_link(std::string_view link, std::string_view base_address) {
  if (link.size() > kMaxLinkBytes || has_white_space(link)) return false;
  auto url = parse_normalized(link);
  if (!url || !is_send_path(url->encoded_path())) return false;
  if (!url->encoded_user().empty() || !url->encoded_password().empty()) return false;
  if (url->has_query() || url->has_fragment()) return false;
  if (api::is_loopback_http(link)) return port_of(*url).valid;
  return same_https_server(*url, base_address);
}

}  // namespace tessary::clients
