/*
 * Checks how a comma-separated list of log directives becomes a level for each target. A directive
 * is either a bare level, which is the default, or `target=level`. The tests parse a text, then
 * ask for the level of a target or for the lowest level in the whole filter. Malformed text is
 * refused by `parse`, while the environment road replaces it with a default.
 */
#include "app/logging/log_filter.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using spdlog::level::level_enum;

struct FilterCase {
  const char* directives;
  const char* target;
  level_enum expected;
};
// Found by the test framework through its name, so a failing case is shown as its directives and
// target and not as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.directives << "\" for " << c.target; }

class LogFilterLevels : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterLevels, ResolvesTheLevelOfATarget) {
  const auto& c = GetParam();
  const auto filter = LogFilter::parse(c.directives);
  ASSERT_TRUE(filter.has_value()) << c.directives;
  EXPECT_EQ(filter->level_for(c.target), c.expected) << c.directives << " / " << c.target;
}

// The most specific target wins, whatever the order: with `a=debug,a::b=error`, `a::b::c` gets
// error and `a::c` gets debug. Prefixes end at `::`, so `tessary_desktop_libx` is not covered by
// `tessary_desktop_lib`. For the same target the later directive wins. With no default, an
// unlisted target is off. Level names ignore case, and spaces and a trailing comma are accepted.
INSTANTIATE_TEST_SUITE_P(Directives, LogFilterLevels,
                         ::testing::Values(FilterCase{"debug", "tessary_desktop_lib", spdlog::level::debug},
                                           FilterCase{"WARN", "anything", spdlog::level::warn},
                                           FilterCase{"info,tessary_desktop_lib=trace",
                                                      "tessary_desktop_lib::background", spdlog::level::trace},
                                           FilterCase{"info,tessary_desktop_lib=trace", "tessary_desktop_libx",
                                                      spdlog::level::info},
                                           FilterCase{"info,a=debug,a::b=error", "a::b::c", spdlog::level::err},
                                           FilterCase{"info,a::b=error,a=debug", "a::b", spdlog::level::err},
                                           FilterCase{"info,a=debug,a::b=error", "a::c", spdlog::level::debug},
                                           FilterCase{"a=debug", "other", spdlog::level::off},
                                           FilterCase{"a=debug,a=warn", "a", spdlog::level::warn},
                                           FilterCase{" error , Gtk = off ,", "Gtk", spdlog::level::off},
                                           FilterCase{" error , Gtk = off ,", "GLib", spdlog::level::err}));

TEST(LogFilterMostVerbose, IsTheLowestLevelOfAnyDirective) {
  EXPECT_EQ(LogFilter::default_filter().most_verbose(), spdlog::level::info);
  // The lowest level may come from a single target: debug for `a` beats the default warn. A logger
  // limited to the default would drop records that `a` asks for.
  EXPECT_EQ(LogFilter::parse("warn,a=debug,b=error")->most_verbose(), spdlog::level::debug);
  EXPECT_EQ(LogFilter::parse("a=error")->most_verbose(), spdlog::level::err);
}

TEST(LogFilterParse, RefusesMalformedDirectives) {
  // One bad directive refuses the whole text, as in `info,nolevel`, where the first part is valid.
  // A list with no directive in it, such as "," alone, is refused too.
  for (const char* text : {"", "   ", ",", "verbose", "a=loud", "=debug", "a b=debug", "info,nolevel"}) {
    EXPECT_FALSE(LogFilter::parse(text).has_value()) << '"' << text << '"';
  }
}

TEST(LogFilterFromEnv, FallsBackToInfoWhenAbsentOrInvalid) {
  // An invalid value behaves exactly like a missing one: both give info for every target asked
  // here, so a typing mistake does not silence the log.
  for (const auto& value : {std::optional<std::string>{}, std::optional<std::string>{"bogus"}}) {
    const auto filter = LogFilter::from_env_value(value);
    EXPECT_EQ(filter.level_for("tessary_desktop_lib"), spdlog::level::info);
    EXPECT_EQ(filter.level_for("Gtk"), spdlog::level::info);
  }
  EXPECT_EQ(LogFilter::from_env_value(std::string("trace")).level_for("x"), spdlog::level::trace);
}

}  // namespace
}  // namespace tessary::app
