/*
 * Lays out an spdlog record as text for the sinks. The formatter appends the UTC time, the level
 * label, the logger name and the message straight to the caller's buffer, so the order of the
 * appends is the layout. It holds no state between records, which is why a clone is simply a new
 * instance.
 */
#include "app/log_format.h"

#include <ctime>

#include <fmt/format.h>

namespace tessary::app {

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  auto seconds = micros / 1'000'000;
  auto fraction = micros % 1'000'000;
  // Integer division truncates toward zero, so an instant before 1970 leaves a negative remainder.
  // At -1 microsecond, 0 seconds and -1 become -1 second and 999999, printed as
  // 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) {
    return "<unknown time>";
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
}

std::string_view level_label(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return " INFO";
    case spdlog::level::warn: return " WARN";
    case spdlog::level::err:
    case spdlog::level::critical: return "ERROR";
    default: return " INFO";
  }
}

void LogLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  const auto stamp = format_utc_timestamp(msg.time);
  dest.append(stamp.data(), stamp.data() + stamp.size());
  dest.push_back(' ');
  const auto label = level_label(msg.level);
  // The colour range is a pair of offsets into dest, so each must be read exactly before and after
  // the label is appended.
  msg.color_range_start = dest.size();
  dest.append(label.data(), label.data() + label.size());
  msg.color_range_end = dest.size();
  dest.push_back(' ');
  dest.append(msg.logger_name.begin(), msg.logger_name.end());
  dest.push_back(':');
  dest.push_back(' ');
  dest.append(msg.payload.begin(), msg.payload.end());
  dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LogLineFormatter::clone() const {
  return std::make_unique<LogLineFormatter>();
}

}  // namespace tessary::app
