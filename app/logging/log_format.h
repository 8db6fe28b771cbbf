#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

namespace tessary::app {

// "2026-01-31T09:05:07.123456Z", or "<unknown time>" when the instant cannot
// be expressed as a UTC calendar time.
std::string format_utc_timestamp(std::chrono::system_clock::time_point when);

// The level as five right-aligned characters: "TRACE", "DEBUG", " INFO", " WARN", "ERROR".
std::string_view level_label(spdlog::level::level_enum level);

// Appends `text` with every character that could break or disguise a log line
// escaped: LF, CR and tab as "\n", "\r", "\t", other C0 controls and DEL as
// "\xHH", C1 controls and U+2028/U+2029 as "\uHHHH".
void append_log_escaped(spdlog::memory_buf_t& dest, std::string_view text);

// One record per line: time, blank, level, blank, target ": ", message, line feed.
// The target and message are escaped, so no logged value can start a line.
// The logger's name is the record's target. Marks the level as the range a
// colour sink may colour; sinks without colour ignore that range.
class LogLineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace tessary::app
