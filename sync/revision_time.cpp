/*
 * Turns server date texts into milliseconds and compares two of them with a one-second tolerance.
 * parse_timestamp_ms cuts the text into date, clock and fraction, reads the numbers through
 * read_three and read_field, and adds up the parts; revisions_match parses both sides and falls
 * back to comparing the texts. Unreadable text gives an empty optional, while readable but
 * outsized numbers go through unsigned arithmetic, because signed overflow is undefined behaviour
 * in C++.
 */
#include "sync/revision_time.h"

#include <array>
#include <cstdint>
#include <string>

namespace tessary::sync {
namespace {

// Two's-complement wrapping arithmetic: the formula carries out-of-range
// fields through instead of failing.
std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates toward zero, so -1 / 400 is 0; the step down makes it -1, which puts a
  // year before 0 into the right 400-year era.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return wrap_sub(a, wrap_mul(floor_div(a, b), b)); }

// An optional '+' or '-' and one or more ASCII digits, nothing else; fails
// on overflow.
std::optional<std::int64_t> read_field(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // The negative side reaches one further, so that INT64_MIN can be read.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, so the magnitude never passes the limit.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// The first three fields split at `sep`, each read with read_field; later
// fields are not looked at.
std::optional<std::array<std::int64_t, 3>> read_three(std::string_view text, char sep) {
  std::array<std::int64_t, 3> fields{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < 3) {
    const std::size_t end = text.find(sep, start);
    auto field = read_field(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (!field) return std::nullopt;
    fields[count++] = *field;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // "2024-05" runs out after two fields and is refused; "2024-05-06-07" gives its first three.
  if (count < 3) return std::nullopt;
  return fields;
}

// Days from 1970-01-01 to a proleptic Gregorian date (days-from-civil).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The year is counted from March, which puts the leap day at its end. 1970-01-01 becomes y 1969,
  // era 4, yoe 369, mp 10, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  const std::int64_t y = month < 3 ? wrap_sub(year, 1) : year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = wrap_sub(y, wrap_mul(era, 400));
  const std::int64_t mp = floor_mod(wrap_add(month, 9), 12);
  const std::int64_t doy = wrap_sub(wrap_add((153 * mp + 2) / 5, day), 1);
  const std::int64_t doe = wrap_add(wrap_sub(wrap_add(wrap_mul(yoe, 365), yoe / 4), yoe / 100), doy);
  return wrap_sub(wrap_add(wrap_mul(era, 146097), doe), 719468);
}

}  // namespace

std::optional<std::int64_t> parse_timestamp_ms(std::string_view text) {
  while (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  const std::size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const auto date = read_three(text.substr(0, t), '-');
  if (!date) return std::nullopt;

  std::string_view time = text.substr(t + 1);
  std::string_view fraction = "0";
  if (const std::size_t dot = time.find('.'); dot != std::string_view::npos) {
    fraction = time.substr(dot + 1);
    time = time.substr(0, dot);
  }
  const auto clock = read_three(time, ':');
  if (!clock) return std::nullopt;
  std::string millis(fraction.substr(0, 3));
  // Pads on the right because these are decimal places: "5" becomes 500 ms, "1234567" has been cut
  // to 123, and an empty fraction counts as 0.
  millis.resize(3, '0');
  const auto ms = read_field(millis);
  if (!ms) return std::nullopt;

  std::int64_t value = wrap_mul(days_from_civil((*date)[0], (*date)[1], (*date)[2]), 86'400'000);
  value = wrap_add(value, wrap_mul((*clock)[0], 3'600'000));
  value = wrap_add(value, wrap_mul((*clock)[1], 60'000));
  value = wrap_add(value, wrap_mul((*clock)[2], 1000));
  return wrap_add(value, *ms);
}

bool revisions_match(std::optional<std::string_view> base, std::string_view server) {
  if (!base) return false;
  const auto a = parse_timestamp_ms(*base);
  const auto b = parse_timestamp_ms(server);
  if (a && b) {
    // 12:00:00.000 and 12:00:01.000 match in either order; 12:00:00.000 and 12:00:01.001 do not.
    const std::int64_t diff = wrap_sub(*a, *b);
    // |diff| <= 1000 without overflowing on INT64_MIN.
    return diff >= -1000 && diff <= 1000;
  }
  return *base == server;
}

bool revisions_match(const std::optional<std::string>& base, std::string_view server) {
  if (!base) return false;
  // The view points into `base`, which outlives the call.
  return revisions_match(std::optional<std::string_view>(*base), server);
}

}  // namespace tessary::sync
