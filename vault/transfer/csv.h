#pragma once
// CSV reading and writing for vault import and export.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::vault {

using CsvRow = std::vector<std::string>;

// Splits CSV text into rows of fields. Accepts CRLF, LF and lone CR line ends;
// a quote opens a quoted section only as the first character of a field,
// "" inside quotes is one quote, and text may follow a closing quote.
// Returns nothing when the text ends inside a quoted section. Rows are
// returned as read (blank rows included); fields are not trimmed.
[[nodiscard]] std::optional<std::vector<CsvRow>> parse_csv(std::string_view text);

// Quotes one cell: wrapped in double quotes, inner quotes doubled.
[[nodiscard]] std::string quote_csv_cell(std::string_view cell);
// The same appended to `out` (a std::string, or a crypto::SecretText for opened texts).
template <class Out>
void append_csv_cell(Out& out, std::string_view cell);

// Joins rows of quoted cells with "," and rows with a line feed, without a
// line end after the last row.
[[nodiscard]] std::string write_csv(const std::vector<CsvRow>& rows);

}  // namespace tessary::vault
