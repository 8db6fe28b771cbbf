#include "store/pg_address.h"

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
  std::string_view user;
  std::string_view host = rest;
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view info = rest.substr(0, at);
    user = info.substr(0, info.find(':'));
    host = rest.substr(at + 1);
  }
  host = host.substr(0, host.find('?'));
  if (user.empty()) return std::string(host);
  return std::string(user) + "@" + std::string(host);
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
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at + 3)) {
      message.replace(at, secret.size(), "***");
    }
  }
  return message;
}

}  // namespace tessary::store
