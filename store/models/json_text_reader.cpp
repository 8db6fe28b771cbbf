/*
 * Reads JSON values one at a time from a text, moving a single position forward through it. A
 * caller asks for the kind of the next value and calls the matching read, or opens a container and
 * loops over its keys or elements, reading or skipping exactly one value per step until the loop
 * reports the end, which also closes the container. The container calls share the nesting depth
 * and a flag per level for the first member; string reads share one scratch buffer, so a decoded
 * view holds only until a later string read reuses it. Errors take line and column from the
 * current position, so most failing paths first step past the offending byte.
 */
#include "store/models/json_text_reader.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <functional>
#include <limits>

#include "crypto/unicode.h"
#include "store/models/item_text.h"
#include "store/models/json_plain_run.h"
#include "store/models/json_writer.h"

namespace tessary::store {
namespace {

// The magnitude of the lowest signed 64-bit value, one more than that of the highest, so
// -9223372036854775808 still counts as an integer.
constexpr std::uint64_t i64_magnitude_limit = std::uint64_t{1} << 63;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rough decimal exponent of a number text, used only to tell overflow from
// underflow when the double conversion reports the value out of range.
bool overflows(std::string_view number) {
  // The text must not be empty. `magnitude` places the first nonzero digit relative to the decimal
  // point: 123.4 gives 3, 0.001 gives -2. Adding the written exponent then tells the side: 1e400
  // gives 401 and overflows, 0.001e-400 gives -402 and does not.
  std::size_t i = number[0] == '-' ? 1 : 0;
  long long magnitude = 0;
  bool seen_nonzero = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    if (number[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      // Once a nonzero digit has been met, further fraction digits no longer change the size of
      // the number.
      if (seen_nonzero) continue;
      if (number[i] != '0') seen_nonzero = true;
      else --magnitude;
    }
  }
  long long exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size(); ++i) {
      // Capped after each digit, so an exponent with very many digits cannot overflow the long
      // long.
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

JsonError JsonTextReader::error(std::string description) const {
  // Some callers, such as enter, step forward without testing for the end; the clamp keeps substr
  // within its range then.
  const std::size_t end = std::min(pos_, text_.size());
  const auto consumed = text_.substr(0, end);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(consumed.begin(), consumed.end(), '\n'));
  const std::size_t last_newline = consumed.rfind('\n');
  const std::size_t column = last_newline == std::string_view::npos ? end : end - last_newline - 1;
  return JsonError{std::move(description), line, column};
}

// Only the four whitespace bytes of JSON are passed; a form feed or vertical tab stays and fails
// as an unexpected byte.
void JsonTextReader::skip_whitespace_run() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// Judges by the first byte alone and leaves the position on it, so a misspelt literal such as
// `nul1` is still reported as null here and fails in read_null. Only a byte that can start no
// value is consumed.
JsonResult<JsonKind> JsonTextReader::peek_kind() {
  skip_whitespace();
  if (at_end()) return std::unexpected(error("EOF while parsing a value"));
  switch (current()) {
    case 'n': return JsonKind::null;
    case 't':
    case 'f': return JsonKind::boolean;
    case '"': return JsonKind::string;
    case '[': return JsonKind::array;
    case '{': return JsonKind::object;
    default:
      if (current() == '-' || is_digit(current())) return JsonKind::number;
      ++pos_;
      return std::unexpected(error("expected value"));
  }
}

// Compares byte by byte so that the error stands at the first wrong byte, and a literal cut off by
// the end of the text gets the EOF message instead. What follows the literal is not looked at: in
// `nullx` the `x` is left for the next call to reject.
JsonResult<void> JsonTextReader::expect_literal(std::string_view literal) {
  for (char c : literal) {
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    ++pos_;
    if (text_[pos_ - 1] != c) return std::unexpected(error("expected ident"));
  }
  return {};
}

JsonResult<void> JsonTextReader::read_null() {
  skip_whitespace();
  return expect_literal("null");
}

// Anything that does not start with `t` is tried as `false`, so calling this on another kind of
// value gives "expected ident".
JsonResult<bool> JsonTextReader::read_bool() {
  skip_whitespace();
  if (!at_end() && current() == 't') {
    if (auto r = expect_literal("true"); !r) return std::unexpected(r.error());
    return true;
  }
  if (auto r = expect_literal("false"); !r) return std::unexpected(r.error());
  return false;
}

// Walks the number by the JSON grammar first and converts afterwards, so the conversion only sees
// text of a valid form.
JsonResult<JsonNumber> JsonTextReader::read_number() {
  skip_whitespace();
  const std::size_t start = pos_;
  const bool negative = !at_end() && current() == '-';
  if (negative) ++pos_;
  if (at_end()) return std::unexpected(error("EOF while parsing a value"));
  if (current() == '0') {
    ++pos_;
    // A leading zero must stand alone: `0` and `0.5` pass, `01` is refused with the position after
    // the second digit.
    if (!at_end() && is_digit(current())) {
      ++pos_;
      return std::unexpected(error("invalid number"));
    }
  } else if (is_digit(current())) {
    while (!at_end() && is_digit(current())) ++pos_;
  } else {
    ++pos_;
    return std::unexpected(error("invalid number"));
  }
  // Decided by the spelling, not the value: `1.0` and `1e2` are floating numbers although both are
  // whole.
  bool integral = true;
  if (!at_end() && current() == '.') {
    integral = false;
    ++pos_;
    if (at_end() || !is_digit(current())) return std::unexpected(error("invalid number"));
    while (!at_end() && is_digit(current())) ++pos_;
  }
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    integral = false;
    ++pos_;
    if (!at_end() && (current() == '+' || current() == '-')) ++pos_;
    if (at_end() || !is_digit(current())) return std::unexpected(error("invalid number"));
    while (!at_end() && is_digit(current())) ++pos_;
  }
  return convert_number(start, negative, integral);
}

JsonResult<JsonNumber> JsonTextReader::convert_number(std::size_t start, bool negative, bool integral) {
  const std::string_view text = text_.substr(start, pos_ - start);
  JsonNumber number;
  if (integral) {
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : text.substr(negative ? 1 : 0)) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, so the product cannot wrap. With 1844674407370955161 gathered, a
      // digit 5 gives exactly the unsigned maximum and passes, while a digit 6 lowers the bound to
      // 1844674407370955160 and counts as overflow.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        overflow = true;
        break;
      }
      magnitude = magnitude * 10 + digit;
    }
    // Non-negative integers take the unsigned kind even when they would fit a signed one, so `5`
    // arrives in `u`, not in `i`.
    if (!overflow && !negative) {
      number.kind = JsonNumber::Kind::unsigned_integer;
      number.u = magnitude;
      return number;
    }
    if (!overflow && magnitude <= i64_magnitude_limit) {
      number.kind = JsonNumber::Kind::negative_integer;
      // The lowest value is named directly because its magnitude has no positive signed
      // counterpart that could be negated.
      number.i = magnitude == i64_magnitude_limit ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
      return number;
    }
  }
  // Integers outside both 64-bit ranges also come here and lose precision: 18446744073709551616 is
  // read as a double.
  number.kind = JsonNumber::Kind::floating;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number.f);
  // from_chars reports too large and too small alike and leaves the target unset. Overflow is an
  // error, underflow becomes a zero that keeps its sign: `1e400` fails, `-1e-400` gives -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (overflows(text)) return std::unexpected(error("number out of range"));
    number.f = negative ? -0.0 : 0.0;
  } else if (ec != std::errc{} || ptr != text.data() + text.size()) {
    return std::unexpected(error("invalid number"));
  }
  return number;
}

// Reads one UTF-16 code unit from exactly four hex digits of either case. The position moves past
// each digit before it is judged, so an error points at the bad one.
JsonResult<std::uint32_t> JsonTextReader::read_hex4() {
  std::uint32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const int digit = hex_value(current());
    ++pos_;
    if (digit < 0) return std::unexpected(error("invalid escape"));
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

JsonResult<void> JsonTextReader::decode_escape(crypto::SecretText& out) {
  // pos_ stands after the reverse solidus.
  if (at_end()) return std::unexpected(error("EOF while parsing a string"));
  const char c = current();
  ++pos_;
  switch (c) {
    case '"': out.push_back('"'); return {};
    case '\\': out.push_back('\\'); return {};
    case '/': out.push_back('/'); return {};
    case 'b': out.push_back('\b'); return {};
    case 'f': out.push_back('\f'); return {};
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'u': break;
    default: return std::unexpected(error("invalid escape"));
  }
  auto first = read_hex4();
  if (!first) return std::unexpected(first.error());
  std::uint32_t cp = *first;
  // A low surrogate is only valid as the second half of a pair, so it cannot come first.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone surrogate in hex escape"));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
      return std::unexpected(error("lone surrogate in hex escape"));
    }
    pos_ += 2;
    auto second = read_hex4();
    if (!second) return std::unexpected(second.error());
    if (*second < 0xDC00 || *second > 0xDFFF) {
      return std::unexpected(error("lone surrogate in hex escape"));
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
  }
  crypto::append_utf8(out, cp);
  return {};
}

// Steps over one whole UTF-8 sequence. With a null `out` it only checks the bytes, as the path
// without escapes needs no copy. A length of zero means malformed bytes, and one byte is passed
// for the error position.
JsonResult<void> JsonTextReader::copy_utf8(crypto::SecretText* out) {
  const std::size_t len = crypto::utf8_sequence_length(text_.substr(pos_));
  if (len == 0) {
    ++pos_;
    return std::unexpected(error("invalid UTF-8 in string"));
  }
  if (out != nullptr) out->append(text_.substr(pos_, len));
  pos_ += len;
  return {};
}

// The view points into the text if the string has no escape, else into the scratch buffer. Callers
// that keep it longer must copy it, as read_string does, or go through read_string_kept.
JsonResult<std::string_view> JsonTextReader::scan_string() {
  auto& scratch = scratch_;
  skip_whitespace();
  if (at_end()) return std::unexpected(error("EOF while parsing a value"));
  ++pos_;
  if (text_[pos_ - 1] != '"') return std::unexpected(error("expected string"));
  const std::size_t start = pos_;
  // Fast path: no escape, the text itself is the value.
  while (true) {
    // The run only moves the position ahead. The byte it stops at is judged below, and a plain
    // ASCII byte there is simply stepped over.
    pos_ += detail::json_plain_run<true>(text_, pos_);
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(current());
    if (c == '"') {
      ++pos_;
      return text_.substr(start, pos_ - 1 - start);
    }
    if (c == '\\') break;
    if (c < 0x20) {
      ++pos_;
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c >= 0x80) {
      if (auto r = copy_utf8(nullptr); !r) return std::unexpected(r.error());
    } else {
      ++pos_;
    }
  }
  // Takes over what was passed so far, with the position still on the reverse solidus: for `ab\n`
  // the buffer starts as `ab` and the loop below decodes the rest. This also ends the life of
  // views from earlier decoded strings.
  scratch = text_.substr(start, pos_ - start);
  while (true) {
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(current());
    if (c == '"') {
      ++pos_;
      return scratch.view();
    }
    if (c == '\\') {
      ++pos_;
      if (auto r = decode_escape(scratch); !r) return std::unexpected(r.error());
    } else if (c < 0x20) {
      ++pos_;
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    } else if (c >= 0x80) {
      if (auto r = copy_utf8(&scratch); !r) return std::unexpected(r.error());
    } else {
      scratch.push_back(static_cast<char>(c));
      ++pos_;
    }
  }
}

JsonResult<std::string_view> JsonTextReader::read_string_view() { return scan_string(); }

JsonResult<std::string_view> JsonTextReader::read_string_kept(std::string& decoded) {
  auto view = scan_string();
  if (!view) return view;
  // The view may point into a different buffer than the text, and the built-in comparison of
  // unrelated pointers has no specified result; std::less_equal gives a total order.
  const std::less_equal<const char*> not_after;
  if (not_after(text_.data(), view->data()) && not_after(view->data() + view->size(), text_.data() + text_.size())) {
    return view;
  }
  // Views handed out earlier point into `decoded`, so this append must not make it reallocate: the
  // caller has to reserve room beforehand. Decoding never lengthens a string, so starting empty
  // with the capacity of the text's size is enough for one pass.
  const std::size_t start = decoded.size();
  decoded.append(*view);
  return std::string_view(decoded).substr(start);
}

JsonResult<std::string> JsonTextReader::read_string() {
  auto view = scan_string();
  if (!view) return std::unexpected(view.error());
  return std::string(*view);
}

// Goes through the full scan although the value is dropped, so bad escapes and bad UTF-8 are
// errors in skipped strings too.
JsonResult<void> JsonTextReader::skip_string() {
  auto view = scan_string();
  if (!view) return std::unexpected(view.error());
  return {};
}

// Does not check which bracket it steps over, so the caller must have seen it through peek_kind.
// With a limit of 4, three containers may be open and the fourth fails. This also bounds the
// recursion of read_value and skip_value_checked.
JsonResult<void> JsonTextReader::enter() {
  if (depth_ + 1 >= depth_limit_) {
    ++pos_;
    return std::unexpected(error("recursion limit exceeded"));
  }
  ++pos_;
  // Each level has its own flag, so closing an inner container leaves the outer one knowing that
  // it already has members.
  first_[depth_] = true;
  ++depth_;
  return {};
}

JsonResult<void> JsonTextReader::begin_object() {
  skip_whitespace();
  return enter();
}

JsonResult<void> JsonTextReader::begin_array() {
  skip_whitespace();
  return enter();
}

// Returns the next key with its colon consumed, or nothing once the closing brace is passed. The
// view may lie in the scratch buffer, so use or copy it before reading a string value.
JsonResult<std::optional<std::string_view>> JsonTextReader::next_key() {
  skip_whitespace();
  if (at_end()) return std::unexpected(error("EOF while parsing an object"));
  // Keeps the lookup of the level's flag below from indexing before the first entry.
  if (depth_ == 0) return std::unexpected(error("no open object"));
  bool& first = first_[depth_ - 1];
  if (current() == '}') {
    ++pos_;
    --depth_;
    return std::nullopt;
  }
  // Every member but the first needs a comma before it. A brace right after that comma, as in
  // `{"a":1,}`, gets its own message.
  if (!first) {
    ++pos_;
    if (text_[pos_ - 1] != ',') return std::unexpected(error("expected `,` or `}`"));
    skip_whitespace();
    if (at_end()) return std::unexpected(error("EOF while parsing an object"));
    if (current() == '}') {
      ++pos_;
      return std::unexpected(error("trailing comma"));
    }
  }
  first = false;
  if (current() != '"') {
    ++pos_;
    return std::unexpected(error("key must be a string"));
  }
  // A key of plain ASCII with its colon right after, as compact text holds
  // every key: taken in one step (each member of every row of a listing
  // comes here). Anything else is read from the quote by the whole way.
  const std::size_t start = pos_ + 1;
  // The position stays untouched until quote and colon are both confirmed, so the fallback can
  // start over. For `"id":7` with the quote at 0, start is 1, end is 3 and the position becomes 5,
  // on the 7.
  const std::size_t end = start + detail::json_plain_run<true>(text_, start);
  if (end + 1 < text_.size() && text_[end] == '"' && text_[end + 1] == ':') {
    pos_ = end + 2;
    return std::optional<std::string_view>(text_.substr(start, end - start));
  }
  auto key = scan_string();
  if (!key) return std::unexpected(key.error());
  skip_whitespace();
  if (at_end()) return std::unexpected(error("EOF while parsing an object"));
  ++pos_;
  if (text_[pos_ - 1] != ':') return std::unexpected(error("expected `:`"));
  return std::optional<std::string_view>(*key);
}

// True leaves the position on the element, which the caller must consume before the next call;
// false means the list is closed. The level does not record its container type, so a list must be
// walked with this call and an object with next_key.
JsonResult<bool> JsonTextReader::next_element() {
  skip_whitespace();
  if (at_end()) return std::unexpected(error("EOF while parsing a list"));
  if (depth_ == 0) return std::unexpected(error("no open array"));
  bool& first = first_[depth_ - 1];
  if (current() == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    ++pos_;
    if (text_[pos_ - 1] != ',') return std::unexpected(error("expected `,` or `]`"));
    skip_whitespace();
    if (at_end()) return std::unexpected(error("EOF while parsing a list"));
    if (current() == ']') {
      ++pos_;
      return std::unexpected(error("trailing comma"));
    }
  }
  first = false;
  return true;
}

JsonResult<void> JsonTextReader::skip_value() {
  // Most skipped values are plain (unescaped ASCII-or-UTF-8 strings, small
  // integers, literals): one loop without a result per token walks them.
  // Anything else, or any fault, is walked again from the same place by the
  // checked way, which gives the error.
  const std::size_t start = pos_;
  // Going back needs only the position: the quick walk counts its nesting locally and never
  // changes depth_ or the flags.
  if (skip_plain_value()) return {};
  pos_ = start;
  return skip_value_checked();
}

// Past one string from its opening quote; false for an escape other than a
// one-letter one, a control byte, bad UTF-8 or the end of the text.
bool JsonTextReader::skip_plain_string() {
  ++pos_;
  while (true) {
    pos_ += detail::json_plain_run<true>(text_, pos_);
    if (at_end()) return false;
    const auto c = static_cast<unsigned char>(current());
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (pos_ + 1 >= text_.size()) return false;
      switch (text_[pos_ + 1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': pos_ += 2; continue;
        default: return false;
      }
    }
    if (c < 0x20) return false;
    if (c < 0x80) {
      ++pos_;
      continue;
    }
    // The same test as in copy_utf8, so the quick walk passes no sequence that the checked way
    // would refuse.
    const std::size_t len = crypto::utf8_sequence_length(text_.substr(pos_));
    if (len == 0) return false;
    pos_ += len;
  }
}

// Past an integer of at most eighteen digits, which always converts; false
// for any other number.
bool JsonTextReader::skip_plain_number() {
  const std::size_t start = pos_;
  if (current() == '-') ++pos_;
  const std::size_t digits = pos_;
  while (!at_end() && is_digit(current())) ++pos_;
  const std::size_t count = pos_ - digits;
  // Eighteen digits stay below both 64-bit limits, so no conversion is needed to know the number
  // is good. A lone minus sign and a leading zero as in `01` are left to the checked way.
  if (count == 0 || count > 18 || (count > 1 && text_[digits] == '0')) return false;
  if (!at_end() && (current() == '.' || current() == 'e' || current() == 'E')) return false;
  return pos_ > start;
}

// One value of plain parts, its nesting kept in a local stack; true with the
// value consumed, false at anything the checked way must look at.
bool JsonTextReader::skip_plain_value() {
  std::bitset<depth_capacity> in_object;  // per open container: an object, else an array
  std::size_t open = 0;
  bool want_key = false;
  while (true) {
    skip_whitespace();
    if (at_end()) return false;
    if (want_key) {
      if (current() != '"' || !skip_plain_string()) return false;
      skip_whitespace();
      if (at_end() || current() != ':') return false;
      ++pos_;
      skip_whitespace();
      if (at_end()) return false;
      want_key = false;
    }
    const char c = current();
    if (c == '{' || c == '[') {
      // The same bound as in enter, with the locally opened containers added, so both ways refuse
      // the same nesting.
      if (depth_ + open + 1 >= depth_limit_) return false;
      ++pos_;
      in_object[open++] = c == '{';
      skip_whitespace();
      if (at_end()) return false;
      // An empty container is a finished value and goes on to the closing loop; one with content
      // starts the outer loop again for its first key or element.
      if (current() == (c == '{' ? '}' : ']')) {
        ++pos_;
        --open;
      } else {
        want_key = c == '{';
        continue;
      }
    } else if (c == '"') {
      if (!skip_plain_string()) return false;
    } else if (c == '-' || is_digit(c)) {
      if (!skip_plain_number()) return false;
    } else {
      // A byte that starts no literal gives an empty text here, which the next line turns into a
      // failure.
      const std::string_view literal = c == 't' ? "true" : c == 'f' ? "false" : c == 'n' ? "null" : "";
      if (literal.empty() || !text_.substr(pos_).starts_with(literal)) return false;
      pos_ += literal.size();
    }
    // After a value: close what ends here, or go on to the next member.
    while (true) {
      // Tested before whitespace is skipped, so the position ends right after the value. For
      // `{"a":[1]}` the count goes to 2, the `]` brings it to 1, the `}` to 0, and the walk is
      // done.
      if (open == 0) return true;
      skip_whitespace();
      if (at_end()) return false;
      if (current() == ',') {
        ++pos_;
        // After a comma another key or value must follow. In `[1,]` the next round meets the
        // bracket where a value should start and fails, and the checked way then reports the
        // trailing comma.
        want_key = in_object[open - 1];
        break;
      }
      if (current() != (in_object[open - 1] ? '}' : ']')) return false;
      ++pos_;
      --open;
    }
  }
}

// Uses the same reads as normal parsing and drops the results, so a skipped value is held to the
// same rules: `1e400` is an error even under an unknown key.
JsonResult<void> JsonTextReader::skip_value_checked() {
  auto kind = peek_kind();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case JsonKind::null: return read_null();
    case JsonKind::boolean: {
      auto r = read_bool();
      if (!r) return std::unexpected(r.error());
      return {};
    }
    case JsonKind::number: {
      auto r = read_number();
      if (!r) return std::unexpected(r.error());
      return {};
    }
    case JsonKind::string: return skip_string();
    case JsonKind::array: {
      if (auto r = begin_array(); !r) return r;
      while (true) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto r = skip_value_checked(); !r) return r;
      }
    }
    case JsonKind::object: {
      if (auto r = begin_object(); !r) return r;
      while (true) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return {};
        if (auto r = skip_value_checked(); !r) return r;
      }
    }
  }
  return {};
}

// Builds the value recursively. When a nested read fails, the part built so far goes through
// wipe_texts before it is dropped, at each level on the way out.
JsonResult<nlohmann::json> JsonTextReader::read_value() {
  auto kind = peek_kind();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case JsonKind::null: {
      if (auto r = read_null(); !r) return std::unexpected(r.error());
      return nlohmann::json(nullptr);
    }
    case JsonKind::boolean: {
      auto r = read_bool();
      if (!r) return std::unexpected(r.error());
      return nlohmann::json(*r);
    }
    case JsonKind::number: {
      auto r = read_number();
      if (!r) return std::unexpected(r.error());
      switch (r->kind) {
        case JsonNumber::Kind::unsigned_integer: return nlohmann::json(r->u);
        case JsonNumber::Kind::negative_integer: return nlohmann::json(r->i);
        case JsonNumber::Kind::floating: return nlohmann::json(r->f);
      }
      return nlohmann::json();
    }
    case JsonKind::string: {
      auto r = read_string();
      if (!r) return std::unexpected(r.error());
      return nlohmann::json(std::move(*r));
    }
    case JsonKind::array: {
      if (auto r = begin_array(); !r) return std::unexpected(r.error());
      nlohmann::json array = nlohmann::json::array();
      auto& elements = array.get_ref<nlohmann::json::array_t&>();
      while (true) {
        auto more = next_element();
        if (!more) {
          wipe_texts(array);
          return std::unexpected(more.error());
        }
        if (!*more) return array;
        auto element = read_value();
        if (!element) {
          wipe_texts(array);
          return element;
        }
        elements.push_back(std::move(*element));
      }
    }
    case JsonKind::object: {
      if (auto r = begin_object(); !r) return std::unexpected(r.error());
      nlohmann::json object = nlohmann::json::object();
      auto& members = object.get_ref<nlohmann::json::object_t&>();
      while (true) {
        auto key = next_key();
        if (!key) {
          wipe_texts(object);
          return std::unexpected(key.error());
        }
        if (!*key) return object;
        // Copied before the value is read, because the key's view may lie in the scratch buffer
        // that a string in the value would overwrite.
        std::string name(**key);
        auto value = read_value();
        if (!value) {
          wipe_texts(object);
          return value;
        }
        // A repeated key keeps its last value: `{"a":1,"a":2}` gives 2. The earlier value's texts
        // are wiped before it is replaced; for a new key the entry is still null.
        auto& slot = members[std::move(name)];
        wipe_texts(slot);
        slot = std::move(*value);
      }
    }
  }
  return nlohmann::json();
}

// Call it after the top-level value; without it, `1 2` would be read as 1 and the rest go
// unnoticed.
JsonResult<void> JsonTextReader::finish() {
  skip_whitespace();
  if (at_end()) return {};
  ++pos_;
  return std::unexpected(error("trailing characters"));
}

// Reads a scalar to describe it, so the error stands after that value: 1.5 where a string is
// expected gives "invalid type: floating point `1.5`, expected a string". If the value itself is
// malformed, that error is returned instead.
JsonError JsonTextReader::invalid_type(std::string_view expectation) {
  auto kind = peek_kind();
  if (!kind) return kind.error();
  std::string found;
  switch (*kind) {
    case JsonKind::null:
      if (auto r = read_null(); !r) return r.error();
      found = "null";
      break;
    case JsonKind::boolean: {
      auto r = read_bool();
      if (!r) return r.error();
      found = *r ? "boolean `true`" : "boolean `false`";
      break;
    }
    case JsonKind::number: {
      auto r = read_number();
      if (!r) return r.error();
      found = describe_json_number(*r);
      break;
    }
    case JsonKind::string: {
      auto r = read_string_view();
      if (!r) return r.error();
      found = "string ";
      append_json_string(found, *r);
      break;
    }
    // Containers are named without being opened, so the error position stays just before the
    // bracket.
    case JsonKind::array: found = "sequence"; break;
    case JsonKind::object: found = "map"; break;
  }
  return error("invalid type: " + found + ", expected " + std::string(expectation));
}

// The whole text must be a single value with nothing but whitespace around it; an empty text fails
// as a missing value.
JsonResult<nlohmann::json> parse_json_text(std::string_view text) {
  JsonTextReader reader(text);
  auto value = reader.read_value();
  if (!value) return value;
  if (auto r = reader.finish(); !r) return std::unexpected(r.error());
  return value;
}

std::string format_json_double(double value) {
  char buffer[64];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc{} ? ptr : buffer);
  // Keeps whole doubles recognisable as floating: 1 becomes `1.0`. A text with an exponent is left
  // alone, and the `n` does the same for `inf` and `nan`.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string describe_json_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::unsigned_integer: return "integer `" + std::to_string(number.u) + "`";
    case JsonNumber::Kind::negative_integer: return "integer `" + std::to_string(number.i) + "`";
    case JsonNumber::Kind::floating: return "floating point `" + format_json_double(number.f) + "`";
  }
  return {};
}

// Uses the same wording as invalid_type and describe_json_number, so a type error reads alike
// whether the value came from text or was already parsed.
std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Kept apart from the signed case because values above the signed maximum would come out
    // negative if read as signed.
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + format_json_double(value.get<double>()) + "`";
    case Type::string: {
      std::string found = "string ";
      append_json_string(found, value.get_ref<const std::string&>());
      return found;
    }
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: return "unit value";
  }
  return "unit value";
}

}  // namespace tessary::store
