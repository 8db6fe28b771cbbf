/*
 * Checks how single elements of a sync answer become organization and collection records, and how
 * a sync report is written as JSON. The two parser suites are tables of raw JSON text paired with
 * the expected record, or nullopt where the element must be skipped. Their bodies parse the text
 * and compare whole optionals, so a wrong field and a wrong skip both fail. The writer tests open
 * and close the surrounding object themselves and compare the exact output text, which makes key
 * order part of the check.
 */
#include "store/models/sync_records.h"

#include <gtest/gtest.h>

#include "store/models/sync_report.h"

namespace tessary::store {
namespace {

using nlohmann::json;

struct OrgCase {
  std::string element;
  std::optional<OrganizationRecord> record;
};

class SyncOrganisation : public testing::TestWithParam<OrgCase> {};

TEST_P(SyncOrganisation, BuildsTheRecordOrSkips) {
  EXPECT_EQ(parse_sync_org(json::parse(GetParam().element), "p1"), GetParam().record) << GetParam().element;
}

// Id and Key must be strings under exactly those capitalised names, or the element is skipped. The
// other fields fall back instead: Name to "", Type and Status to 2. Thus 1.0 and "1" give 2, as
// does 9223372036854775808, one above the int64 maximum, while 9223372036854775807 and -1 are
// kept.
INSTANTIATE_TEST_SUITE_P(
    SyncAnswer, SyncOrganisation,
    testing::Values(OrgCase{R"({"Id":"o","Name":"Org","Key":"4.k","Type":0,"Status":1})",
                            OrganizationRecord{"p1", "o", "Org", "4.k", 0, 1}},
                    OrgCase{R"({"Id":"o","Key":"k"})", OrganizationRecord{"p1", "o", "", "k", 2, 2}},
                    OrgCase{R"({"Id":"o","Key":"k","Name":5,"Status":-1,"Type":1.0})",
                            OrganizationRecord{"p1", "o", "", "k", 2, -1}},
                    OrgCase{R"({"Id":"o","Key":"k","Type":9223372036854775808,"Status":null})",
                            OrganizationRecord{"p1", "o", "", "k", 2, 2}},
                    OrgCase{R"({"Id":"o","Key":"k","Type":"1","Status":9223372036854775807})",
                            OrganizationRecord{"p1", "o", "", "k", 2, 9223372036854775807}},
                    OrgCase{R"({"Id":"o","Name":"n"})", std::nullopt}, OrgCase{R"({"Id":7,"Key":"k"})", std::nullopt},
                    OrgCase{R"({"id":"o","key":"k"})", std::nullopt}, OrgCase{R"({"Id":"o","Key":null})", std::nullopt},
                    OrgCase{R"(["o","n","k"])", std::nullopt}, OrgCase{"null", std::nullopt}));

struct CollectionCase {
  std::string element;
  std::optional<CollectionRecord> record;
};

class SyncCollection : public testing::TestWithParam<CollectionCase> {};

TEST_P(SyncCollection, BuildsTheRecordOrSkips) {
  EXPECT_EQ(parse_sync_collection(json::parse(GetParam().element), "p1"), GetParam().record) << GetParam().element;
}

// Only Name may be missing or null, giving "". A missing Id or a numeric OrganizationId skips the
// element.
INSTANTIATE_TEST_SUITE_P(
    SyncAnswer, SyncCollection,
    testing::Values(CollectionCase{R"({"Id":"c","OrganizationId":"o","Name":"2.x|y|z"})",
                                   CollectionRecord{"p1", "c", "o", "2.x|y|z"}},
                    CollectionCase{R"({"Id":"c","OrganizationId":"o"})", CollectionRecord{"p1", "c", "o", ""}},
                    CollectionCase{R"({"Id":"c","OrganizationId":"o","Name":null})",
                                   CollectionRecord{"p1", "c", "o", ""}},
                    CollectionCase{R"({"Id":"c"})", std::nullopt},
                    CollectionCase{R"({"Id":"c","OrganizationId":1})", std::nullopt},
                    CollectionCase{R"({"OrganizationId":"o"})", std::nullopt}, CollectionCase{R"("c")", std::nullopt}));

std::string status_with(const std::optional<SyncReport>& report) {
  std::string out;
  JsonWriter writer(out);
  writer.begin_object();
  writer.key("state");
  writer.string("idle");
  write_sync_report(report, writer);
  writer.end_object();
  return out;
}

TEST(SyncReportWriter, WritesNullWithoutAReport) {
  EXPECT_EQ(status_with(std::nullopt), R"({"state":"idle","report":null})");
  // Here the report is the object's first member, so no comma may precede it.
  std::string alone;
  JsonWriter writer(alone);
  writer.begin_object();
  write_sync_report(std::nullopt, writer);
  writer.end_object();
  EXPECT_EQ(alone, R"({"report":null})");
}

TEST(SyncReportWriter, WritesEveryKeyInOrder) {
  EXPECT_EQ(
      status_with(SyncReport{1, 2, 3, 4, {}, std::nullopt, {}}),
      R"({"state":"idle","report":{"pushed":1,"pulled":2,"removed":3,"conflicts":4,"rejected":[],"rejectedReason":null,"policies":[]}})");
  // The first count is the uint64 maximum, which a signed conversion would print as -1.
  EXPECT_EQ(
      status_with(SyncReport{18446744073709551615u, 0, 0, 0, {"a\"b", "c"}, "motivo\n", {-1, 5}}),
      R"({"state":"idle","report":{"pushed":18446744073709551615,"pulled":0,"removed":0,"conflicts":0,"rejected":["a\"b","c"],"rejectedReason":"motivo\n","policies":[-1,5]}})");
}

}  // namespace
}  // namespace tessary::store
