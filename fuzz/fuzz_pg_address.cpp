// PostgreSQL connection addresses. The display form never shows the password
// of a "user:password@" part: the password text may appear in it only where
// it also stands in the address with that password taken out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "store/pg_address.h"

using tessary::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(bytes), size);
  const std::string display = tessary::store::postgres_display_address(url);
  const auto modes = tessary::store::url_query_sslmode(url);
  if (tessary::store::postgres_url_verifies_tls(url)) check(modes.size() == 1);
  if (!tessary::store::has_postgres_scheme(url)) return 0;

  // The user part runs from the scheme to the first "@", unless a "/" comes first.
  const std::size_t start = url.find("://") + 3;
  const std::size_t end = url.find_first_of("@/", start);
  if (end == std::string_view::npos || url[end] != '@') return 0;
  const std::size_t colon = url.find(':', start);
  if (colon >= end) return 0;
  const std::string_view password = url.substr(colon + 1, end - colon - 1);
  if (password.size() < 4) return 0;
  std::string without(url);
  without.erase(colon, end - colon);
  check(display.find(password) == std::string::npos || without.find(password) != std::string::npos);
  return 0;
}
