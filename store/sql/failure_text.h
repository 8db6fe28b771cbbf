#pragma once
// The database drivers' failures in the user's words. libpq and SQLite speak
// English; what reaches "banco de dados: {}" is a Portuguese sentence chosen
// by the failure's cause, and the driver's own text is logged.

#include <string>
#include <string_view>

namespace tessary::store::sql {

// A libpq failure without a statement result (a connection that could not
// be made or was lost), from the text PQerrorMessage gave. `message` must
// already be free of the password.
[[nodiscard]] std::string postgres_failure_text(std::string_view message);

// A statement the server refused, by its SQLSTATE; the code follows the
// sentence as " (SQLSTATE XXXXX)". `server_text` is only logged.
[[nodiscard]] std::string postgres_statement_text(std::string_view sqlstate, std::string_view server_text);

// An SQLite result code (primary or extended), followed by " (código N)".
// `driver_text` is only logged.
[[nodiscard]] std::string sqlite_failure_text(int code, std::string_view driver_text);

}  // namespace tessary::store::sql
