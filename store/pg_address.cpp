#include "store/pg_address.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <boost/url/parse.hpp>

namespace tessary::store {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding; a broken escape stays as written.
std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string trim_lower(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string join_display(std::string_view user, std::string_view server) {
  if (user.empty()) return std::string(server);
  return std::string(user) + "@" + std::string(server);
}

// A well-formed address: the parser separates the password (plain or
// percent-encoded) from the user name, and the parameters (which may hold
// "password=") from the path. It is trusted only when its one "@" is the one
// that ends the user information: libpq and the user may read an "@" after a
// "?" or a "/" as that end, and then the text before it may be a password.
std::optional<std::string> display_of_parsed(std::string_view rest) {
  std::string whole = "postgres://" + std::string(rest);
  auto parsed = boost::urls::parse_uri(whole);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  const auto at_signs = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '@'));
  if (at_signs != (parsed->has_userinfo() ? 1u : 0u)) return std::nullopt;
  std::string server = std::string(parsed->encoded_host_and_port()) + std::string(parsed->encoded_path());
  return join_display(parsed->encoded_user(), server);
}

// An address the parser refuses, typically for a raw "@", ":" or "/" in the
// password: whatever lies between the end of the user name and the last
// "@" is dropped, and so is everything from the first "?" or "#" after it.
std::string display_of_unparsed(std::string_view rest) {
  std::string_view user;
  std::string_view server = rest;
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    user = rest.substr(0, rest.find_first_of(":@"));
    server = rest.substr(at + 1);
  }
  server = server.substr(0, server.find_first_of("?#"));
  return join_display(user, server);
}

// libpq's "key=value key='quoted value'" form, which has no scheme.
bool looks_like_keyword_form(std::string_view text) {
  std::size_t eq = text.find('=');
  return eq != std::string_view::npos && text.substr(0, eq).find_first_of(":/@?#") == std::string_view::npos;
}

// The keyword values, in libpq's reading: blanks around "=", values in
// single quotes with backslash escapes.
std::vector<std::pair<std::string, std::string>> keyword_values(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  auto blank = [&](std::size_t k) {
    return k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r');
  };
  while (i < text.size()) {
    while (blank(i)) ++i;
    std::size_t key_start = i;
    while (i < text.size() && text[i] != '=' && !blank(i)) ++i;
    std::string key(text.substr(key_start, i - key_start));
    while (blank(i)) ++i;
    if (i >= text.size() || text[i] != '=') break;
    ++i;
    while (blank(i)) ++i;
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      for (++i; i < text.size() && text[i] != '\''; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value.push_back(text[i]);
      }
      ++i;
    } else {
      for (; i < text.size() && !blank(i); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value.push_back(text[i]);
      }
    }
    if (!key.empty()) out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// "user@host:port/dbname" built from the keywords alone, so a password
// keyword can never reach the display form.
std::string keyword_display(std::string_view text) {
  std::string user, host, port, dbname;
  for (auto& [key, value] : keyword_values(text)) {
    if (key == "user") user = value;
    if (key == "host") host = value;
    if (key == "port") port = value;
    if (key == "dbname") dbname = value;
  }
  std::string server = host;
  if (!port.empty()) server += ":" + port;
  if (!dbname.empty()) server += "/" + dbname;
  return join_display(user, server);
}

}  // namespace

std::vector<std::string> url_query_sslmode(std::string_view url) {
  std::vector<std::string> values;
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_query()) return values;
  std::string_view query = parsed->encoded_query();
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    std::size_t eq = pair.find('=');
    std::string key = form_decode(pair.substr(0, eq));
    if (key == "sslmode" || key == "ssl-mode") {
      values.push_back(trim_lower(eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1))));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return values;
}

bool postgres_url_verifies_tls(std::string_view url) {
  if (!boost::urls::parse_uri(url)) return false;
  auto modes = url_query_sslmode(url);
  return modes.size() == 1 && (modes[0] == "verify-full" || modes[0] == "verify-ca");
}

bool has_postgres_scheme(std::string_view url) {
  return url.starts_with("postgres://") || url.starts_with("postgresql://");
}

std::string postgres_display_address(std::string_view url) {
  std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  if (scheme == std::string_view::npos && looks_like_keyword_form(rest)) return keyword_display(rest);
  if (auto parsed = display_of_parsed(rest)) return *parsed;
  return display_of_unparsed(rest);
}

}  // namespace tessary::store
