/*
 * Checks, through two tables of cases, how revision timestamps are read and compared.
 * parse_timestamp_ms turns text into milliseconds since 1970, or nullopt when it cannot be read,
 * and revisions_match decides whether a row's base revision and the server's are the same,
 * allowing for a small difference.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sync/revision_time.h"

namespace tessary::sync {
namespace {

// A nullopt in ms means the text must be refused; times before 1970 are negative.
struct TimeCase {
  const char* text;
  std::optional<std::int64_t> ms;
};

class ParseTimestamp : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseTimestamp, ReadsMilliseconds) {
  EXPECT_EQ(parse_timestamp_ms(GetParam().text), GetParam().ms) << GetParam().text;
}

// The fraction is cut or padded to three digits: .1234567 gives 123, .5 gives 500, .05 gives 50
// and a bare dot gives 0. Hour 25 simply counts as 25 x 3,600,000 = 90,000,000, and month 13 of
// 1970 lands on 1 January 1971, 365 days on. A fourth date or time field is ignored, but a
// missing, empty, non-numeric or overflowing one makes the result nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTimestamp,
    ::testing::Values(TimeCase{"1970-01-01T00:00:00Z", 0}, TimeCase{"1969-12-31T23:59:59.999Z", -1},
                      TimeCase{"2000-02-29T00:00:00Z", 951'782'400'000},
                      TimeCase{"2024-05-01T12:30:15.1234567Z", 1'714'566'615'123},
                      TimeCase{"2024-05-01T12:30:15.123Z", 1'714'566'615'123},
                      TimeCase{"2024-05-01T12:30:15.123ZZ", 1'714'566'615'123},
                      TimeCase{"2024-05-01T12:30:15.123", 1'714'566'615'123}, TimeCase{"1970-01-01T00:00:00.5Z", 500},
                      TimeCase{"1970-01-01T00:00:00.05Z", 50}, TimeCase{"1970-01-01T00:00:00.Z", 0},
                      // The offset after the fraction is ignored; without a fraction it
                      // lands in the seconds field and the text does not read.
                      TimeCase{"1970-01-01T12:00:00.250+02:00", 43'200'250},
                      TimeCase{"1970-01-01T12:00:00+02:00", std::nullopt},
                      // Fields are carried through the formula without range checks.
                      TimeCase{"1970-01-01T25:00:00Z", 90'000'000}, TimeCase{"1970-13-01T00:00:00Z", 31'536'000'000},
                      TimeCase{"+1970-01-01T00:00:00Z", 0}, TimeCase{"1970-01-01T00:00:00:99Z", 0},
                      TimeCase{"1970-01-01-07T00:00:00Z", 0}, TimeCase{"1970-01-01 00:00:00Z", std::nullopt},
                      TimeCase{"1970-01T00:00:00Z", std::nullopt}, TimeCase{"1970-01-01T00:00Z", std::nullopt},
                      TimeCase{"1970--01T00:00:00Z", std::nullopt}, TimeCase{"1970-0x-01T00:00:00Z", std::nullopt},
                      TimeCase{"99999999999999999999-01-01T00:00:00Z", std::nullopt},
                      TimeCase{"1970-01-01T00:00:00.2a5Z", std::nullopt}, TimeCase{"", std::nullopt}));

// The base is optional because a row may have no base revision; the server's side is always given.
struct MatchCase {
  std::optional<std::string> base;
  const char* server;
  bool match;
};

class RevisionsMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RevisionsMatch, AllowsOneSecond) {
  const auto& c = GetParam();
  // An optional string cannot be streamed directly, hence the placeholder for a missing base.
  EXPECT_EQ(revisions_match(c.base, c.server), c.match) << c.base.value_or("<none>") << " / " << c.server;
}

// The limit is inclusive and works both ways: 1000 ms apart matches, 1001 ms does not, whichever
// side is later. Text that cannot be read as a time matches only an identical text, and a missing
// base matches nothing here.
INSTANTIATE_TEST_SUITE_P(Cases, RevisionsMatch,
                         ::testing::Values(MatchCase{std::nullopt, "2025-01-01T00:00:00Z", false},
                                           MatchCase{"2025-01-01T00:00:00.000Z", "2025-01-01T00:00:00Z", true},
                                           MatchCase{"2025-01-01T00:00:00.000Z", "2025-01-01T00:00:01.000Z", true},
                                           MatchCase{"2025-01-01T00:00:00.000Z", "2025-01-01T00:00:01.001Z", false},
                                           MatchCase{"2025-01-01T00:00:01.001Z", "2025-01-01T00:00:00.000Z", false},
                                           MatchCase{"2025-01-01T00:00:00.999Z", "2025-01-01T00:00:00Z", true},
                                           MatchCase{"nonsense", "nonsense", true},
                                           MatchCase{"nonsense", "nonsense2", false},
                                           MatchCase{"nonsense", "2025-01-01T00:00:00Z", false},
                                           MatchCase{"", "", true}));

}  // namespace
}  // namespace tessary::sync
