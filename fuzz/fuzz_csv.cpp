// The CSV reader on arbitrary bytes, and the CSV writer on a table of cells
// cut from them: whatever the reader returns, and any table, written by the
// writer reads back as the same rows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vault/transfer/csv.h"

using tessary::fuzz::check;
using tessary::vault::CsvRow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  if (const auto rows = tessary::vault::parse_csv(text)) {
    const auto again = tessary::vault::parse_csv(tessary::vault::write_csv(*rows));
    check(again && *again == *rows);
  }
  // The bytes as a table: 0xFF starts a new row, 0xFE a new cell; every row
  // has a cell, since a row of none has no CSV text.
  std::vector<CsvRow> table{{std::string()}};
  for (const char c : text) {
    if (c == '\xFF') {
      table.push_back({std::string()});
    } else if (c == '\xFE') {
      table.back().emplace_back();
    } else {
      table.back().back() += c;
    }
  }
  const auto read = tessary::vault::parse_csv(tessary::vault::write_csv(table));
  check(read && *read == table);
  return 0;
}
