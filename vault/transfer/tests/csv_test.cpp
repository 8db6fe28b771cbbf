/*
 * Pins down the CSV dialect that parse_csv reads and write_csv writes. A table of texts with their
 * expected rows covers line ends, quoting and empty cells, and a quote left open has to fail. The
 * writer is tested through the parser: what it writes must read back as the same rows.
 */
#include "vault/transfer/csv.h"

#include <gtest/gtest.h>

namespace tessary::vault {
namespace {

using Rows = std::vector<CsvRow>;

struct Case {
  std::string_view name;
  std::string_view text;
  Rows rows;
};

TEST(ParseCsv, RowsAndFields) {
  const std::vector<Case> cases = {
      {"lf", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"lone cr", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
      {"quoted comma and line breaks", "\"a,1\",\"x\r\ny\nz\"\n", {{"a,1", "x\r\ny\nz"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",b", {{"say \"hi\"", "b"}}},
      {"text after closing quote", "\"ab\"cd,e", {{"abcd", "e"}}},
      {"quote inside plain field", "ab\"c,d", {{"ab\"c", "d"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"empty quoted field", "\"\",x", {{"", "x"}}},
      {"blank line kept", "a\n\nb", {{"a"}, {""}, {"b"}}},
      {"trailing comma", "a,", {{"a", ""}}},
      {"spaces kept", " a , b ", {{" a ", " b "}}},
      {"empty text", "", {}},
      {"lone empty quoted cell", "\"\"", {{""}}},
      {"lone empty quoted cell lf", "\"\"\n", {{""}}},
      {"lone empty quoted cell crlf", "\"\"\r\n", {{""}}},
      {"lone empty quoted cell cr", "\"\"\r", {{""}}},
      {"two empty quoted cells", "\"\",\"\"", {{"", ""}}},
      {"two empty quoted cells lf", "\"\",\"\"\n", {{"", ""}}},
      {"empty quoted cell last", "a,\"\"", {{"a", ""}}},
      {"empty quoted cell last crlf", "a,\"\"\r\n", {{"a", ""}}},
      {"empty quoted last row", "a\n\"\"", {{"a"}, {""}}},
      {"empty quoted last row after crlf", "a\r\n\"\"", {{"a"}, {""}}},
      {"empty quoted last row after cr", "a\r\"\"", {{"a"}, {""}}},
      {"quoted line break last", "\"\r\n\"", {{"\r\n"}}},
      {"lone line end is a blank row", "\n", {{""}}},
      {"lone crlf is one blank row", "\r\n", {{""}}},
  };
  for (const auto& c : cases) {
    const auto rows = parse_csv(c.text);
    // A failed parse ends the whole test, as there are no rows to compare; a mismatch below lets
    // the later cases run. The name tells which case failed.
    ASSERT_TRUE(rows) << c.name;
    EXPECT_EQ(*rows, c.rows) << c.name;
  }
}

TEST(ParseCsv, UnclosedQuoteFails) {
  EXPECT_FALSE(parse_csv("a,\"b\nc"));
  EXPECT_FALSE(parse_csv("\""));
  // The doubled quote stands for a quote character inside the cell, so the cell is still open when
  // the text ends.
  EXPECT_FALSE(parse_csv("\"a\"\"\n"));
}

TEST(WriteCsv, QuotesEveryCellAndRoundTrips) {
  const Rows rows = {{"name", "notes"}, {"say \"hi\"", "line1\nline2, more"}, {"", "x"}};
  const std::string text = write_csv(rows);
  // Rows are joined by a line feed, with none after the last row.
  EXPECT_EQ(text, "\"name\",\"notes\"\n\"say \"\"hi\"\"\",\"line1\nline2, more\"\n\"\",\"x\"");
  EXPECT_EQ(parse_csv(text).value(), rows);
  EXPECT_EQ(write_csv({}), "");
}

TEST(WriteCsv, EmptyCellsRoundTrip) {
  // The row with one empty cell has to be written as a pair of quotes, because an empty text
  // parses to no rows. In "x\r" the carriage return must stay part of the cell and not merge with
  // the line end.
  const std::vector<Rows> tables = {{{""}}, {{"", ""}}, {{"a", ""}}, {{"a"}, {""}}, {{""}, {""}}, {{"x\r"}, {""}}};
  for (const auto& rows : tables) {
    const std::string text = write_csv(rows);
    EXPECT_EQ(parse_csv(text).value(), rows) << text;
  }
}

}  // namespace
}  // namespace tessary::vault
