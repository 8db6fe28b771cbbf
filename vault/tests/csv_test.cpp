/*
 * Pins down how parse_csv splits text into rows, when it refuses, and that what write_csv produces
 * is read back unchanged.
 */
#include "vault/csv.h"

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
  // CRLF counts as one break, and a break at the very end adds no row. A quote opens quoting only
  // at the start of a field; later in a plain field it is ordinary text.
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
  };
  for (const auto& c : cases) {
    const auto rows = parse_csv(c.text);
    ASSERT_TRUE(rows) << c.name;
    EXPECT_EQ(*rows, c.rows) << c.name;
  }
}

TEST(ParseCsv, UnclosedQuoteFails) {
  EXPECT_FALSE(parse_csv("a,\"b\nc"));
  EXPECT_FALSE(parse_csv("\""));
  // The two quotes after a read as one escaped quote, so the field is still open when the text
  // ends.
  EXPECT_FALSE(parse_csv("\"a\"\"\n"));
}

TEST(WriteCsv, QuotesEveryCellAndRoundTrips) {
  const Rows rows = {{"name", "notes"}, {"say \"hi\"", "line1\nline2, more"}, {"", "x"}};
  const std::string text = write_csv(rows);
  // Rows are joined by a line feed, with none after the last.
  EXPECT_EQ(text, "\"name\",\"notes\"\n\"say \"\"hi\"\"\",\"line1\nline2, more\"\n\"\",\"x\"");
  EXPECT_EQ(parse_csv(text).value(), rows);
  EXPECT_EQ(write_csv({}), "");
}

}  // namespace
}  // namespace tessary::vault
