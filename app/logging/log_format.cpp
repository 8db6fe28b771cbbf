/*
 * Builds the log line for each spdlog record and keeps it to one physical line. Time and level
 * come from fixed formats, while the logger name and message pass through append_log_escaped,
 * which rewrites control characters and Unicode line separators as visible text. The only raw line
 * feed is the one added at the end of the record.
 */
#include "app/logging/log_format.h"

#include <ctime>

#include <fmt/format.h>

namespace tessary::app {
namespace {

void append_text(spdlog::memory_buf_t& dest, std::string_view text) {
  dest.append(text.data(), text.data() + text.size());
}

// The inner braces take the width from digits, so prefix "\x", value 0x1B and 2 digits give
// "\x1B".
void append_hex_escape(spdlog::memory_buf_t& dest, const char* prefix, unsigned value, int digits) {
  append_text(dest, fmt::format("{}{:0{}X}", prefix, value, digits));
}

}  // namespace

void append_log_escaped(spdlog::memory_buf_t& dest, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Each continue here goes to the next byte of the outer loop, skipping the raw copy at its
    // end.
    switch (c) {
      case '\n': append_text(dest, "\\n"); continue;
      case '\r': append_text(dest, "\\r"); continue;
      case '\t': append_text(dest, "\\t"); continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      append_hex_escape(dest, "\\x", c, 2);
      continue;
    }
    // C1 controls (U+0080..U+009F) and the line and paragraph separators,
    // which some viewers also treat as line breaks.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      append_hex_escape(dest, "\\u", next, 4);
      ++i;
      continue;
    }
    if (c == 0xE2 && next == 0x80 && i + 2 < text.size()) {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9; other characters starting with E2 80, such as
      // dashes, are copied unchanged.
      if (last == 0xA8 || last == 0xA9) {
        append_hex_escape(dest, "\\u", last == 0xA8 ? 0x2028u : 0x2029u, 4);
        i += 2;
        continue;
      }
    }
    dest.push_back(static_cast<char>(c));
  }
}

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  auto seconds = micros / 1'000'000;
  auto fraction = micros % 1'000'000;
  // Keeps the fraction within 0 to 999999 for instants before 1970: -1500000 microseconds splits
  // into -1 and -500000, corrected to -2 seconds and 500000.
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) {
    return "<unknown time>";
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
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
  // Offsets are taken around the label alone, so the blanks on either side stay outside the
  // coloured range.
  msg.color_range_start = dest.size();
  dest.append(label.data(), label.data() + label.size());
  msg.color_range_end = dest.size();
  dest.push_back(' ');
  append_log_escaped(dest, std::string_view(msg.logger_name.data(), msg.logger_name.size()));
  dest.push_back(':');
  dest.push_back(' ');
  append_log_escaped(dest, std::string_view(msg.payload.data(), msg.payload.size()));
  dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LogLineFormatter::clone() const { return std::make_unique<LogLineFormatter>(); }

}  // namespace tessary::app
