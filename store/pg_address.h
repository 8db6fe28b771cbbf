#pragma once
// Checks and display form of PostgreSQL connection addresses.

#include <string>
#include <string_view>
#include <vector>

namespace tessary::store {

// Every value of a query parameter named exactly "sslmode" or "ssl-mode",
// form-decoded ("+" and percent escapes), trimmed and lower-cased in ASCII.
[[nodiscard]] std::vector<std::string> url_query_sslmode(std::string_view url);

// True only when the address parses as a URL and carries exactly one
// sslmode parameter whose value is "verify-full" or "verify-ca".
[[nodiscard]] bool postgres_url_verifies_tls(std::string_view url);

// True when the address begins with "postgres://" or "postgresql://".
[[nodiscard]] bool has_postgres_scheme(std::string_view url);

// The address without scheme, password and query: "ana@srv:5432/cofre".
[[nodiscard]] std::string postgres_display_address(std::string_view url);

}  // namespace tessary::store
