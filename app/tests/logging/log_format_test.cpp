#include "app/logging/log_format.h"

#include <chrono>

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>

namespace tessary::app {
namespace {

using namespace std::chrono;

sys_time<microseconds> at(int y, unsigned mo, unsigned d, int h, int mi, int s, int us) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

TEST(LogTimestamp, IsRfc3339UtcWithSixFractionDigits) {
  EXPECT_EQ(format_utc_timestamp(at(2026, 1, 31, 9, 5, 7, 123456)), "2026-01-31T09:05:07.123456Z");
  EXPECT_EQ(format_utc_timestamp(at(1999, 12, 31, 23, 59, 59, 5)), "1999-12-31T23:59:59.000005Z");
  EXPECT_EQ(format_utc_timestamp(at(1969, 12, 31, 23, 59, 59, 999999)), "1969-12-31T23:59:59.999999Z");
}

TEST(LogTimestamp, CoversTheWholeRangeOfTheSystemClock) {
  EXPECT_TRUE(format_utc_timestamp(system_clock::time_point::max()).starts_with("2262-04-11T23:47:16."));
  EXPECT_TRUE(format_utc_timestamp(system_clock::time_point::min()).starts_with("1677-09-21T00:12:43."));
}

TEST(LogLevelLabel, IsRightAlignedInFiveCharacters) {
  EXPECT_EQ(level_label(spdlog::level::trace), "TRACE");
  EXPECT_EQ(level_label(spdlog::level::debug), "DEBUG");
  EXPECT_EQ(level_label(spdlog::level::info), " INFO");
  EXPECT_EQ(level_label(spdlog::level::warn), " WARN");
  EXPECT_EQ(level_label(spdlog::level::err), "ERROR");
}

TEST(LogLineFormatter, WritesTimeLevelTargetAndMessageOnOneLine) {
  spdlog::details::log_msg msg(time_point_cast<system_clock::duration>(at(2026, 1, 31, 9, 5, 7, 123456)),
                               spdlog::source_loc{"file.cpp", 12, "fn"}, "tessary_desktop_lib::background",
                               spdlog::level::warn, "falha ao sincronizar: rede caiu attempt=2");
  LogLineFormatter formatter;
  spdlog::memory_buf_t out;
  formatter.format(msg, out);
  const std::string line(out.data(), out.size());
  EXPECT_EQ(line,
            "2026-01-31T09:05:07.123456Z  WARN tessary_desktop_lib::background: "
            "falha ao sincronizar: rede caiu attempt=2\n");
  // The colour range covers exactly the level label, so only it is coloured on a terminal.
  EXPECT_EQ(line.substr(msg.color_range_start, msg.color_range_end - msg.color_range_start), " WARN");
  EXPECT_EQ(line.find("file.cpp"), std::string::npos);
}

std::string format_line(std::string_view target, std::string_view text) {
  spdlog::details::log_msg msg(time_point_cast<system_clock::duration>(at(2026, 1, 31, 9, 5, 7, 123456)),
                               spdlog::source_loc{}, target, spdlog::level::warn, text);
  LogLineFormatter formatter;
  spdlog::memory_buf_t out;
  formatter.format(msg, out);
  return std::string(out.data(), out.size());
}

TEST(LogLineFormatter, AForgedCommandNameCannotStartALineOfItsOwn) {
  const std::string forged = "x\n2026-01-31T09:05:08.000000Z  INFO tessary_desktop_lib: cofre aberto\r";
  const auto line = format_line("tessary_desktop_lib", "chamada recusada de origem não confiável: " + forged);
  EXPECT_EQ(line,
            "2026-01-31T09:05:07.123456Z  WARN tessary_desktop_lib: chamada recusada de origem não confiável: "
            "x\\n2026-01-31T09:05:08.000000Z  INFO tessary_desktop_lib: cofre aberto\\r\n");
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // The target is a logged value too.
  EXPECT_EQ(format_line("a\nb", "m"), "2026-01-31T09:05:07.123456Z  WARN a\\nb: m\n");
}

struct EscapeCase {
  std::string_view raw;
  std::string_view logged;
};

class LogEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LogEscape, EscapesEveryControlAndLineSeparator) {
  spdlog::memory_buf_t out;
  append_log_escaped(out, GetParam().raw);
  EXPECT_EQ(std::string(out.data(), out.size()), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(Table, LogEscape,
                         ::testing::Values(EscapeCase{"a\tb\rc\nd", "a\\tb\\rc\\nd"},
                                           EscapeCase{std::string_view("nul\0end", 7), "nul\\x00end"},
                                           EscapeCase{"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
                                           EscapeCase{"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
                                           EscapeCase{"next\xc2\x85line \xc2\x9b", "next\\u0085line \\u009B"},
                                           EscapeCase{"a\xe2\x80\xa8"
                                                      "b\xe2\x80\xa9"
                                                      "c",
                                                      "a\\u2028b\\u2029c"},
                                           // Ordinary text, accents and other punctuation are written as they are.
                                           EscapeCase{"ação: caminho \\ aspas \" \xc2\xa0 \xe2\x80\x94 fim",
                                                      "ação: caminho \\ aspas \" \xc2\xa0 \xe2\x80\x94 fim"},
                                           EscapeCase{"truncated \xc2", "truncated \xc2"},
                                           EscapeCase{"truncated \xe2\x80", "truncated \xe2\x80"}));

}  // namespace
}  // namespace tessary::app
