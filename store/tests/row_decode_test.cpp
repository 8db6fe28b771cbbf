// Row decoding by position and the sync-state texts, on hand-made rows.
#include <gtest/gtest.h>

#include "store/row_decode.h"

namespace tessary::store {
namespace {

using sql::Row;
using sql::Value;

constexpr const char* kData = R"({"Type":1,"Name":"2.n|i|m","Login":{"Uris":[]}})";

// A valid row of 14 columns that tests spoil one position at a time. Positions used below: 2
// organization, 4 type, 5 data, 6 collection ids, 7 attachments, 11 sync state, 13 update time.
// The two final dates differ so that reading position 12 for 13 would show.
Row cipher_row() {
  return Row{{Value{std::string("p1")}, Value{std::string("c1")}, Value{}, Value{}, Value{std::int64_t{1}},
              Value{std::string(kData)}, Value{std::string("[]")}, Value{},
              Value{std::string("2025-01-01T00:00:00.000Z")}, Value{}, Value{}, Value{std::string("synced")},
              Value{std::string("2025-01-01T00:00:00.000Z")}, Value{std::string("2025-01-02T00:00:00.000Z")}}};
}

Row profile_row() {
  Row r;
  r.columns = {Value{std::string("id")},
               Value{std::string("a@b.c")},
               Value{},
               Value{std::int64_t{0}},
               Value{std::int64_t{600000}},
               Value{},
               Value{},
               Value{std::string("2.k|k|k")},
               Value{},
               Value{},
               Value{std::string("v")},
               Value{std::int64_t{0}}};
  // Positions 12 to 18 are null. With the twelve before them and the three after, the row has 22
  // columns, 0 to 21.
  for (int i = 12; i <= 18; ++i) r.columns.emplace_back();
  r.columns.emplace_back(std::string("2025-01-01T00:00:00.000Z"));
  r.columns.emplace_back(std::string("2025-01-01T00:00:00.000Z"));
  r.columns.emplace_back();
  return r;
}

// Nine columns, with the size at 5, the state text at 6 and the optional error at 7.
Row blob_row() {
  return Row{{Value{std::string("p1")}, Value{std::string("c1")}, Value{std::string("a1")},
              Value{std::string("2.f|f|f")}, Value{std::string("2.k|k|k")}, Value{std::int64_t{42}},
              Value{std::string("local")}, Value{}, Value{std::string("2025-01-01T00:00:00.000Z")}}};
}

// Matching is exact on case and spaces, so "SYNCED" and " synced" both read as local instead of
// failing.
TEST(SyncStateText, ParsesOnlyTheExactTextsAndReadsEverythingElseAsLocal) {
  struct Case {
    std::string text;
    SyncState state;
  };
  const std::vector<Case> cases = {
      {"synced", SyncState::synced},
      {"pending_create", SyncState::pending_create},
      {"pending_update", SyncState::pending_update},
      {"pending_delete", SyncState::pending_delete},
      {"conflict", SyncState::conflict},
      {"local", SyncState::local},
      {"", SyncState::local},
      {"SYNCED", SyncState::local},
      {" synced", SyncState::local},
      {"pending", SyncState::local},
      {"deleted", SyncState::local},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_sync_state(c.text), c.state) << c.text;
  // Round trip through the text for the numbers 0 to 5. A state numbered higher would not be tried
  // until this bound is raised.
  for (int i = 0; i <= 5; ++i) {
    auto s = static_cast<SyncState>(i);
    EXPECT_EQ(parse_sync_state(sync_state_text(s)), s);
  }
}

TEST(ValueReaders, AcceptOnlyTheirKindsAndWidenIntegers) {
  // One value of each kind, at positions 0 to 8. The third, 1 << 40, does not fit in 32 bits, so a
  // reader that narrowed it would be caught.
  Row r{{Value{std::int16_t{-7}}, Value{std::int32_t{70000}}, Value{std::int64_t{1} << 40}, Value{1.0}, Value{true},
         Value{std::string("12")}, Value{}, Value{sql::Bytes{1, 2}}, Value{std::string("")}}};
  EXPECT_EQ(row_i64(r, 0).value(), -7);
  EXPECT_EQ(row_i64(r, 1).value(), 70000);
  EXPECT_EQ(row_i64(r, 2).value(), std::int64_t{1} << 40);
  // A double, a boolean, a text, a null and bytes. Even the text "12" is refused: nothing is
  // converted to an integer except narrower integers.
  for (std::size_t pos : {3u, 4u, 5u, 6u, 7u}) {
    auto v = row_i64(r, pos);
    ASSERT_FALSE(v) << pos;
    EXPECT_EQ(v.error().kind, StoreErrorKind::Db);
  }
  EXPECT_FALSE(row_text(r, 2));
  EXPECT_FALSE(row_text(r, 6));
  EXPECT_FALSE(row_text(r, 7));
  EXPECT_EQ(row_opt_text(r, 6).value(), std::nullopt);
  // An empty text is a value and stays apart from null, which gives nullopt. A wrong kind is still
  // an error for the optional readers, not a missing value.
  EXPECT_EQ(row_opt_text(r, 8).value(), std::optional<std::string>(""));
  EXPECT_FALSE(row_opt_text(r, 0));
  EXPECT_EQ(row_opt_i64(r, 6).value(), std::nullopt);
  EXPECT_FALSE(row_opt_i64(r, 3));
  EXPECT_EQ(row_bytes(r, 7).value(), (sql::Bytes{1, 2}));
  EXPECT_FALSE(row_bytes(r, 5));
  EXPECT_FALSE(row_bytes(r, 6));
  // Position 9 is one past the last column. It must come back as an error that names the position,
  // not as a read out of bounds.
  auto out_of_range = row_text(r, 9);
  ASSERT_FALSE(out_of_range);
  EXPECT_NE(out_of_range.error().detail.find("9"), std::string::npos);
  EXPECT_NE(out_of_range.error().message().find("banco de dados: "), std::string::npos);
}

TEST(DecodeCipherRow, ReadsEveryPositionAndIgnoresCipherType) {
  // The type column may be null, text, an out-of-place number or a double. The decoded type stays
  // 1 each time because it comes from the JSON in column 5.
  for (Value type : {Value{}, Value{std::string("x")}, Value{std::int64_t{99}}, Value{2.5}}) {
    Row r = cipher_row();
    r.columns[4] = type;
    auto c = decode_cipher_row(r);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->profile_id, "p1");
    EXPECT_EQ(c->id, "c1");
    EXPECT_EQ(c->organization_id, std::nullopt);
    EXPECT_EQ(c->data.type, 1);
    EXPECT_EQ(c->data.name, "2.n|i|m");
    EXPECT_TRUE(c->collection_ids.empty());
    EXPECT_EQ(c->attachments, std::nullopt);
    EXPECT_EQ(c->sync_state, SyncState::synced);
    EXPECT_EQ(c->updated_at, "2025-01-02T00:00:00.000Z");
  }
  Row r = cipher_row();
  // An empty organization id is kept as an empty text and not turned into none.
  r.columns[2] = std::string("");
  EXPECT_EQ(decode_cipher_row(r)->organization_id, std::optional<std::string>(""));
}

TEST(DecodeCipherRow, CollectionIdsMustBeAnArrayOfStrings) {
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> ids;  // none: Corrupt
  };
  // Whitespace around the array is allowed and duplicates stay in order. An empty text is not read
  // as an empty list, and one element that is no string, such as [1], spoils the whole value.
  const std::vector<Case> cases = {
      {"[]", std::vector<std::string>{}},
      {" \t[\"a\",\"a\"]\r\n", std::vector<std::string>{"a", "a"}},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"null", std::nullopt},
      {"{}", std::nullopt},
      {"5", std::nullopt},
      {"[1]", std::nullopt},
      {"[null]", std::nullopt},
      {"[\"a\"", std::nullopt},
      {"[\"a\"] x", std::nullopt},
  };
  for (const auto& c : cases) {
    Row r = cipher_row();
    r.columns[6] = c.text;
    auto decoded = decode_cipher_row(r);
    if (c.ids) {
      ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().message();
      EXPECT_EQ(decoded->collection_ids, *c.ids);
    } else {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_EQ(decoded.error().kind, StoreErrorKind::Corrupt) << c.text;
      EXPECT_TRUE(decoded.error().message().starts_with("dado corrompido no banco: "));
    }
  }
}

TEST(DecodeCipherRow, AttachmentsAreAnyJsonValueWithinTheNestingLimit) {
  Row r = cipher_row();
  // The JSON text null is a value that is present and holds JSON null, whereas a database null in
  // this column gives nullopt.
  r.columns[7] = std::string("null");
  EXPECT_EQ(decode_cipher_row(r)->attachments, std::optional<nlohmann::json>(nullptr));
  r.columns[7] = std::string("[]");
  EXPECT_EQ(decode_cipher_row(r)->attachments, std::optional<nlohmann::json>(nlohmann::json::array()));
  r.columns[7] = std::string("{\"a\":");
  auto bad = decode_cipher_row(r);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, StoreErrorKind::Corrupt);
  // The limit lies between these two: 127 nested arrays decode and 128 are Corrupt, though both
  // texts are well-formed JSON.
  r.columns[7] = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(decode_cipher_row(r));
  r.columns[7] = std::string(128, '[') + std::string(128, ']');
  auto deep = decode_cipher_row(r);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, StoreErrorKind::Corrupt);
}

TEST(DecodeCipherRow, BadDataIsCorruptWithLineAndColumn) {
  Row r = cipher_row();
  r.columns[5] = std::string("{\"Type\":1,\n\"Name\": }");
  auto bad = decode_cipher_row(r);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, StoreErrorKind::Corrupt);
  EXPECT_NE(bad.error().detail.find(" at line 2 column "), std::string::npos) << bad.error().detail;
}

TEST(DecodeCipherRow, NullDataFailsAsDbBeforeAnythingElse) {
  Row r = cipher_row();
  // Three faults at once: null data, an integer for the profile id and broken collection ids. The
  // Db kind and "coluna 5" show that the data column is read first; starting with column 6 would
  // have given Corrupt.
  r.columns[5] = Value{};
  r.columns[0] = Value{std::int64_t{1}};
  r.columns[6] = std::string("not json");
  auto bad = decode_cipher_row(r);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, StoreErrorKind::Db);
  EXPECT_NE(bad.error().detail.find("coluna 5"), std::string::npos) << bad.error().detail;
}

TEST(DecodeCipherRow, ShortRowFailsWithIndexError) {
  Row r = cipher_row();
  // Leaves positions 0 to 11, so the last two are missing. A short row is a Db error, not Corrupt,
  // because no stored text was malformed.
  r.columns.resize(12);
  auto bad = decode_cipher_row(r);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, StoreErrorKind::Db);
}

TEST(DecodeProfileRow, OptionalIntegersAndTheSyncFlag) {
  auto p = decode_profile_row(profile_row());
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->kdf_memory, std::nullopt);
  EXPECT_FALSE(p->sync_enabled);
  Row r = profile_row();
  // A stored zero must stay distinct from null, which gives nullopt. The second one is a 32-bit
  // integer and must be widened.
  r.columns[5] = std::int64_t{0};
  r.columns[6] = std::int32_t{0};
  EXPECT_EQ(decode_profile_row(r)->kdf_memory, std::optional<std::int64_t>(0));
  EXPECT_EQ(decode_profile_row(r)->kdf_parallelism, std::optional<std::int64_t>(0));
  // Any non-zero number turns the flag on, -1 included, not just 1.
  for (std::int64_t v : {1, 2, -1}) {
    r.columns[11] = v;
    EXPECT_TRUE(decode_profile_row(r)->sync_enabled) << v;
  }
  // Both columns hold required integers: a null is an error here and is not read as zero or as a
  // flag that is off.
  for (std::size_t pos : {3u, 11u}) {
    Row n = profile_row();
    n.columns[pos] = Value{};
    auto bad = decode_profile_row(n);
    ASSERT_FALSE(bad) << pos;
    EXPECT_EQ(bad.error().kind, StoreErrorKind::Db);
  }
  Row text_iter = profile_row();
  text_iter.columns[4] = std::string("600000");
  EXPECT_FALSE(decode_profile_row(text_iter));
}

TEST(DecodeAttachmentBlobRow, RequiredSizeOptionalErrorAndExtraColumnsIgnored) {
  Row r = blob_row();
  auto b = decode_attachment_blob_row(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size, 42);
  EXPECT_EQ(b->error, std::nullopt);
  // Decoding goes by position, so a tenth column after the known nine changes nothing.
  r.columns.emplace_back(std::string("extra"));
  EXPECT_TRUE(decode_attachment_blob_row(r));
  Row no_size = blob_row();
  no_size.columns[5] = Value{};
  EXPECT_FALSE(decode_attachment_blob_row(no_size));
  Row odd_state = blob_row();
  // The state stays as raw text here, while an unknown text in a cipher row would become
  // SyncState::local.
  odd_state.columns[6] = std::string("whatever");
  EXPECT_EQ(decode_attachment_blob_row(odd_state)->sync_state, "whatever");
}

TEST(DecodeRows, FirstBadRowFailsTheWholeList) {
  sql::Rows rows{cipher_row(), cipher_row(), cipher_row()};
  // The bad row sits between two good ones, so neither the row before it nor the one after may
  // come back as a partial list.
  rows[1].columns[6] = std::string("[1]");
  auto all = decode_rows(rows, decode_cipher_row);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().kind, StoreErrorKind::Corrupt);
}

TEST(ProfileTenant, IdWinsEvenWhenEmptyThenSlug) {
  Profile p;
  EXPECT_EQ(profile_tenant(p), "");
  p.tenant_slug = "acme";
  EXPECT_EQ(profile_tenant(p), "acme");
  // The slug "acme" is still set at this point. An id that is present but empty wins over it, so
  // the test is for presence and not for content.
  p.tenant_id = "";
  EXPECT_EQ(profile_tenant(p), "");
  p.tenant_id = "0b6f";
  EXPECT_EQ(profile_tenant(p), "0b6f");
}

}  // namespace
}  // namespace tessary::store
