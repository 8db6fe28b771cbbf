// PostgreSQL connection addresses. The display form never shows a password,
// however it is given: in the user information (as libpq reads it, or up to
// the last "@"), as a "password" parameter, or as a keyword value. A
// password's text may appear in it only where it also stands in the address,
// or in the display form of that address with a stand-in for the password.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "store/pg_address.h"

using tessary::fuzz::check;
using tessary::store::postgres_display_address;

namespace {

// The password stands in for one letter in the address it is compared with:
// taken out whole, an empty keyword value would take the next keyword as its
// own ("password= dbname=cofre"), and the display form would lose what the
// password's text may rightly match in it (host "srv" and database "cofre",
// for the password "srv/cofre").
void check_hidden(std::string_view url, const std::string& display, std::size_t at, std::size_t size) {
  if (size < 4) return;
  const std::string_view password = url.substr(at, size);
  if (display.find(password) == std::string::npos) return;
  std::string without(url);
  without.replace(at, size, "x");
  check(without.find(password) != std::string::npos ||
        postgres_display_address(without).find(password) != std::string::npos);
}

// The password libpq reads in `url`, or none.
std::string libpq_password(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (error != nullptr) PQfreemem(error);
  if (options == nullptr) return {};
  std::string password;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val != nullptr) password = o->val;
  }
  PQconninfoFree(options);
  return password;
}

// libpq's own reading, for the URL and the keyword form alike; a value
// written with escapes cannot be located and is covered by the raw readings.
void check_libpq_password(const std::string& url, const std::string& display) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (error != nullptr) PQfreemem(error);
  if (options == nullptr) return;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) != "password" || o->val == nullptr) continue;
    const std::string_view password(o->val);
    const std::size_t at = url.find(password);
    if (!password.empty() && at != std::string::npos && url.find(password, at + 1) == std::string::npos) {
      // Found where libpq reads it, not as the same text in another part
      // while the password itself is written with escapes.
      std::string moved(url);
      moved.replace(at, password.size(), "x");
      if (libpq_password(moved) == password) continue;
      check_hidden(url, display, at, password.size());
    }
  }
  PQconninfoFree(options);
}

// Where the parameters begin as libpq reads them: at the first "?" after the
// user information, which ends at the first "@" when no "/" comes before it
// (in "ana:x?password=@srv/cofre" the "?password=" is part of the password
// and "srv/cofre" is the server).
std::size_t parameters_start(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t first = url.find_first_of("@/", start);
  const std::size_t after = first != std::string_view::npos && url[first] == '@' ? first + 1 : start;
  return url.find('?', after);
}

// Every "password=" parameter as written, up to the next "&" or "#", in a
// text whose first "=" follows a "?" (in the keyword form the same text can
// be part of another keyword's value).
void check_query_passwords(std::string_view url, const std::string& display) {
  constexpr std::string_view key = "password=";
  if (url.find('?') > url.find('=')) return;
  const std::size_t parameters = parameters_start(url);
  if (parameters == std::string_view::npos) return;
  for (std::size_t at = url.find(key, parameters); at != std::string_view::npos; at = url.find(key, at + 1)) {
    if (at == 0 || (url[at - 1] != '?' && url[at - 1] != '&')) continue;
    const std::size_t value = at + key.size();
    const std::size_t end = std::min(url.find_first_of("&#", value), url.size());
    check_hidden(url, display, value, end - value);
  }
}

// The user information read two ways: up to the first "@" unless a "/" comes
// first (libpq), and up to the last "@"; in an address with a scheme or
// without any "=" (a keyword form's values may hold both).
void check_user_info_password(std::string_view url, const std::string& display) {
  if (!tessary::store::has_postgres_scheme(url) && url.find('=') != std::string_view::npos) return;
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t first = url.find_first_of("@/", start);
  const std::size_t last = url.rfind('@');
  for (std::size_t end : {first, last}) {
    if (end == std::string_view::npos || end < start || url[end] != '@') continue;
    const std::size_t colon = url.find(':', start);
    if (colon < end) check_hidden(url, display, colon + 1, end - colon - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(bytes), size);
  const std::string display = postgres_display_address(url);
  const auto modes = tessary::store::url_query_sslmode(url);
  if (tessary::store::postgres_url_verifies_tls(url)) check(modes.size() == 1);
  if (url.find('\0') != std::string::npos) return 0;
  check_libpq_password(url, display);
  check_query_passwords(url, display);
  check_user_info_password(url, display);
  return 0;
}
