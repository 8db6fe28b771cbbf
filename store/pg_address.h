#pragma once
// Checks and display form of PostgreSQL connection addresses.

#include <string>
#include <string_view>
#include <vector>

#include "store/store_error.h"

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

// What every PostgreSQL address must pass before anything connects with it:
//   Config "URL do PostgreSQL deve começar com postgres://"
//   Config "A conexão com o PostgreSQL precisa verificar o certificado do
//          servidor (sslmode=verify-full ou verify-ca)"
[[nodiscard]] StoreResult<void> check_postgres_url(std::string_view url);

// `message` with the address's password (from the user information or a
// "password" query parameter, as written and percent-decoded) replaced by
// "***", for texts that may quote parts of the address.
[[nodiscard]] std::string redact_postgres_password(std::string message, std::string_view url);

}  // namespace tessary::store
