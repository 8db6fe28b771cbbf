#include "store/pg_address.h"

#include <libpq-fe.h>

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

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters a host name, an IP literal or a database name may be shown
// with; a part holding anything else is left out rather than shown.
bool shown_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7f && std::string_view("@/?#&=\\\"'<>`{}|^").find(c) == std::string_view::npos;
}

bool shown_text(std::string_view s) { return std::all_of(s.begin(), s.end(), shown_char); }

// One "host[:port]" of a host list; the port only when it is a number.
std::string host_spec(std::string_view spec) {
  std::string_view host = spec;
  std::string_view port;
  if (spec.starts_with('[')) {
    const std::size_t close = spec.find(']');
    if (close == std::string_view::npos) return {};
    host = spec.substr(0, close + 1);
    if (spec.size() > close + 1 && spec[close + 1] == ':') port = spec.substr(close + 2);
  } else if (std::size_t colon = spec.find(':'); colon != std::string_view::npos) {
    host = spec.substr(0, colon);
    port = spec.substr(colon + 1);
  }
  if (!shown_text(host)) return {};
  std::string out(host);
  if (all_digits(port)) out += ":" + std::string(port);
  return out;
}

// "h1:5432,h2/cofre" rebuilt from its hosts, ports and database name; the
// text it reads ends before the parameters.
std::string server_display(std::string_view server) {
  server = server.substr(0, server.find_first_of("?#"));
  const std::size_t slash = server.find('/');
  std::string_view hosts = server.substr(0, slash);
  std::string out;
  for (std::size_t from = 0; from <= hosts.size();) {
    const std::size_t comma = std::min(hosts.find(',', from), hosts.size());
    const std::string spec = host_spec(hosts.substr(from, comma - from));
    if (!spec.empty()) out += (out.empty() ? "" : ",") + spec;
    from = comma + 1;
  }
  if (slash != std::string_view::npos) {
    std::string_view dbname = server.substr(slash + 1);
    if (shown_text(dbname)) out += "/" + std::string(dbname);
  }
  return out;
}

// Where the user information of an address ends: the "@" after which the
// server part (up to its parameters) holds no other "@", so a raw "@" in a
// password stays with the password and an "@" among the parameters is never
// taken for it. npos when the text has no user information: no "@", or the
// text before the first ":" or "@" is not a user name (it holds "/", "?" or
// "#", as in "srv/cofre?application_name=a@b").
std::size_t user_info_end(std::string_view rest) {
  const std::size_t name_end = rest.find_first_of(":@/?#");
  if (name_end == std::string_view::npos || (rest[name_end] != ':' && rest[name_end] != '@')) {
    return std::string_view::npos;
  }
  for (std::size_t at = rest.find('@', name_end); at != std::string_view::npos; at = rest.find('@', at + 1)) {
    const std::size_t params = rest.find_first_of("?#", at + 1);
    const std::size_t next_at = rest.find('@', at + 1);
    if (next_at == std::string_view::npos || next_at > params) return at;
  }
  return std::string_view::npos;
}

// The display form of an address with or without a scheme. Only the user
// name, hosts, ports and database name are shown, each taken as a part, so
// neither the user information's password nor a "password" parameter can
// reach it. When a "/" and then a "?" come before the "@" that ends the user
// information, libpq reads no user information there but parameters that
// run across that "@" (as in "srv:5432/cofre?password=se@gredo"); that is
// the reading the connection uses, so the display form follows it and shows
// nothing after the "?".
std::string url_display(std::string_view rest) {
  const std::size_t end = user_info_end(rest);
  const std::size_t slash = rest.find('/');
  if (end == std::string_view::npos || (slash < end && rest.find_first_of("?#", slash) < end)) {
    return server_display(rest);
  }
  return join_display(rest.substr(0, rest.find_first_of(":@")), server_display(rest.substr(end + 1)));
}

// "postgres", "postgresql" or any other URL scheme before a "://".
bool is_scheme(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return !s.empty() && alpha(s[0]) && std::all_of(s.begin(), s.end(), [&](char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// libpq's "key=value key='quoted value'" form, which has no scheme.
bool looks_like_keyword_form(std::string_view text) {
  std::size_t eq = text.find('=');
  return eq != std::string_view::npos && text.substr(0, eq).find_first_of(":/@?#") == std::string_view::npos;
}

// The keyword values, in libpq's reading: blanks around "=", values in
// single quotes with backslash escapes. A blank is what libpq's isspace()
// takes for one, form feed and vertical tab included: a value read past one
// would take the next keyword, a password, into the display form.
std::vector<std::pair<std::string, std::string>> keyword_values(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  auto blank = [&](std::size_t k) {
    return k < text.size() && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r'));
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
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos && is_scheme(url.substr(0, scheme))) return url_display(url.substr(scheme + 3));
  if (looks_like_keyword_form(url)) return keyword_display(url);
  return url_display(url);
}

StoreResult<void> check_postgres_url(std::string_view url) {
  if (!has_postgres_scheme(url)) {
    return std::unexpected(StoreError::config("URL do PostgreSQL deve começar com postgres://"));
  }
  if (!postgres_url_verifies_tls(url)) {
    return std::unexpected(
        StoreError::config("A conexão com o PostgreSQL precisa verificar o certificado do servidor "
                           "(sslmode=verify-full ou verify-ca)"));
  }
  return {};
}

std::string redact_postgres_password(std::string message, std::string_view url) {
  std::vector<std::string> secrets;
  auto parsed = boost::urls::parse_uri(url);
  if (parsed && parsed->has_password()) {
    secrets.emplace_back(parsed->encoded_password());
    secrets.push_back(parsed->password());
  }
  if (parsed) {
    for (auto param : parsed->params()) {
      if (param.key == "password" && param.has_value) secrets.push_back(param.value);
    }
    for (auto param : parsed->encoded_params()) {
      if (param.key == "password" && param.has_value) secrets.emplace_back(param.value);
    }
  }
  // libpq's own reading, which also covers the "key=value" form.
  char* error = nullptr;
  const std::string text(url);
  if (PQconninfoOption* options = PQconninfoParse(text.c_str(), &error)) {
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (std::string_view(o->keyword) == "password" && o->val != nullptr) secrets.emplace_back(o->val);
    }
    PQconninfoFree(options);
  }
  if (error != nullptr) PQfreemem(error);
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at + 3)) {
      message.replace(at, secret.size(), "***");
    }
  }
  return message;
}

}  // namespace tessary::store
