/*
 * Pins two helpers for attachments: the text shown for a byte count, and the lenient reading of a
 * row's attachment JSON, where odd entries are dropped or given defaults instead of failing the
 * whole list.
 */
#include "vault/item_attachments.h"

#include <gtest/gtest.h>

namespace tessary::vault {
namespace {

TEST(FormatSize, Table) {
  // Below 1024, negatives included, the count prints as plain bytes; from there it is scaled, so
  // 1536 / 1024 gives 1.50 KB.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {{1023, "1023 Bytes"}, {1024, "1.00 KB"},
                                                                   {1536, "1.50 KB"},    {1048576, "1.00 MB"},
                                                                   {-5, "-5 Bytes"},     {0, "0 Bytes"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text);
}

TEST(ItemAttachments, ParsingRules) {
  store::CipherRecord row;
  // Eight entries give five: the two without a text Id and the bare 3 are dropped. Sizes 2.5 and
  // "12a" read as 0.
  row.attachments = nlohmann::json::parse(
      R"([{"Id":"a","Size":"2048"},{"Size":5},{"Id":7},{"Id":"b","FileName":"x.pdf","Size":2.5,"Key":"k"},
          {"Id":"c","Size":"-12"},{"Id":"d","Size":"12a"},{"Id":"e","Size":"+9"}, 3])");
  const auto list = parse_item_attachments(row);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].file_name, "arquivo");
  EXPECT_EQ(list[0].size, 2048);
  EXPECT_FALSE(list[0].key);
  EXPECT_EQ(list[1].file_name, "x.pdf");
  EXPECT_EQ(list[1].size, 0);
  EXPECT_EQ(list[1].key, "k");
  EXPECT_EQ(list[2].size, -12);
  EXPECT_EQ(list[3].size, 0);
  EXPECT_EQ(list[4].size, 9);
  EXPECT_TRUE(item_has_attachment(row, "b"));
  EXPECT_FALSE(item_has_attachment(row, "7"));
  row.attachments = nlohmann::json::object();
  EXPECT_TRUE(parse_item_attachments(row).empty());
}

}  // namespace
}  // namespace tessary::vault
