/*
 * Table-driven check that scrub_password puts *** in place of a connection address's password
 * wherever a driver message repeats it, whether the address carries it in the user part,
 * percent-encoded, as a query parameter or as key=value text.
 */
#include <gtest/gtest.h>

#include "store/sql/connection.h"

namespace tessary::store::sql {
namespace {

struct ScrubCase {
  const char* url;
  const char* message;
  const char* expected;
};

class ScrubPassword : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubPassword, NoFormOfThePasswordSurvives) {
  const auto& c = GetParam();
  // The message goes first and the address second; both are plain C strings here, so the types
  // give no hint of a swap.
  EXPECT_EQ(scrub_password(c.message, c.url), c.expected);
}

// The p%40ss row needs two forms hidden from one address: %40 decodes to @, so p@ss and p%40ss
// must both go.
INSTANTIATE_TEST_SUITE_P(Table, ScrubPassword,
                         ::testing::Values(
                             // as written in the address
                             ScrubCase{"postgres://ana:segredo@db/cofre", "invalid option near ana:segredo@db",
                                       "invalid option near ana:***@db"},
                             // percent-encoded in the address, decoded by the driver
                             ScrubCase{"postgres://ana:p%40ss@db/cofre", "bad p@ss and p%40ss", "bad *** and ***"},
                             // given as a parameter
                             ScrubCase{"postgresql://ana@db/cofre?password=xyz987", "password=xyz987 rejected",
                                       "password=*** rejected"},
                             // key=value form
                             ScrubCase{"host=db user=ana password=topsecret", "near topsecret", "near ***"},
                             // nothing to hide
                             ScrubCase{"postgres://ana@db/cofre", "connection refused", "connection refused"},
                             // repeated occurrences
                             ScrubCase{"postgres://u:aa@h/d", "aa aa", "*** ***"}));

}  // namespace
}  // namespace tessary::store::sql
