#include "app/bridge/wiped_json.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "crypto/secret_text.h"
#include "crypto/unicode.h"
#include "store/models/item_text.h"

namespace tessary::app {
namespace {

using json = nlohmann::json;

constexpr int kMaxDepth = 512;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the UTF-8 sequence at the start of `s` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF); 0 when invalid.
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto tail = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!tail(1) || !tail(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

// What strtod gives for a number beyond a double's range (0 or an infinity,
// with its sign), read in the "C" locale as JSON's numbers are.
double out_of_range(const char* first, const char* last) {
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  const std::string number(first, last);
  return strtod_l(number.c_str(), nullptr, c_locale);
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<json> document() {
    auto value = read_value(0);
    skip_blanks();
    if (value && at_ != text_.size()) return dropped(*value);
    return value;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<json> read_value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    skip_blanks();
    if (at_ >= text_.size()) return std::nullopt;
    switch (text_[at_]) {
      case '{': return read_object(depth);
      case '[': return read_array(depth);
      case '"': {
        auto text = read_string();
        if (!text) return std::nullopt;
        return json(std::move(*text));
      }
      case 't': return take_word("true") ? std::optional<json>(true) : std::nullopt;
      case 'f': return take_word("false") ? std::optional<json>(false) : std::nullopt;
      case 'n': return take_word("null") ? std::optional<json>(nullptr) : std::nullopt;
      default: return read_number();
    }
  }

  // What was read of a value that turned out malformed is wiped as it is dropped.
  static std::optional<json> dropped(json& partial) {
    store::wipe_texts(partial);
    return std::nullopt;
  }

  std::optional<json> read_object(int depth) {
    ++at_;
    json out = json::object();
    skip_blanks();
    if (take('}')) return out;
    for (;;) {
      skip_blanks();
      if (at_ >= text_.size() || text_[at_] != '"') return dropped(out);
      auto key = read_string();
      skip_blanks();
      if (!key || !take(':')) return dropped(out);
      auto value = read_value(depth + 1);
      if (!value) return dropped(out);
      auto& slot = out[*key];
      store::wipe_texts(slot);  // a repeated key's earlier value
      slot = std::move(*value);
      skip_blanks();
      if (take('}')) return out;
      if (!take(',')) return dropped(out);
    }
  }

  std::optional<json> read_array(int depth) {
    ++at_;
    json out = json::array();
    skip_blanks();
    if (take(']')) return out;
    for (;;) {
      auto value = read_value(depth + 1);
      if (!value) return dropped(out);
      out.push_back(std::move(*value));
      skip_blanks();
      if (take(']')) return out;
      if (!take(',')) return dropped(out);
    }
  }

  std::optional<std::uint32_t> read_hex4() {
    std::uint32_t v = 0;
    if (at_ + 4 > text_.size()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, v, 16);
    if (ec != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return v;
  }

  // "\uXXXX", with a second one after a high surrogate.
  std::optional<std::uint32_t> read_escaped_code_point() {
    auto first = read_hex4();
    if (!first || (*first >= 0xDC00 && *first <= 0xDFFF)) return std::nullopt;
    if (*first < 0xD800 || *first > 0xDBFF) return first;
    if (!take('\\') || !take('u')) return std::nullopt;
    auto second = read_hex4();
    if (!second || *second < 0xDC00 || *second > 0xDFFF) return std::nullopt;
    return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
  }

  // A string's text, its opening quote at the reading point. Escapes are
  // turned in a wiping buffer; the result is made once at its final size.
  std::optional<std::string> read_string() {
    ++at_;
    crypto::SecretText scratch;
    bool escaped = false;
    const std::size_t begin = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        if (!escaped) return std::string(text_.substr(begin, at_ - 1 - begin));
        return std::string(scratch.view());
      }
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        const auto n = utf8_length(text_.substr(at_));
        if (n == 0) return std::nullopt;
        if (escaped) scratch.append(text_.substr(at_, n));
        at_ += n;
        continue;
      }
      if (!escaped) {
        escaped = true;
        scratch.append(text_.substr(begin, at_ - begin));
      }
      if (++at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"': scratch.push_back('"'); break;
        case '\\': scratch.push_back('\\'); break;
        case '/': scratch.push_back('/'); break;
        case 'b': scratch.push_back('\b'); break;
        case 'f': scratch.push_back('\f'); break;
        case 'n': scratch.push_back('\n'); break;
        case 'r': scratch.push_back('\r'); break;
        case 't': scratch.push_back('\t'); break;
        case 'u': {
          auto cp = read_escaped_code_point();
          if (!cp) return std::nullopt;
          crypto::append_utf8(scratch, *cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::size_t digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ - from;
  }

  std::optional<json> read_number() {
    const std::size_t begin = at_;
    const bool negative = take('-');
    const std::size_t whole = at_;
    if (digits() == 0 || (text_[whole] == '0' && at_ - whole > 1)) return std::nullopt;
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (digits() == 0) return std::nullopt;
    }
    if (take('e') || take('E')) {
      integral = false;
      if (!take('+')) (void)take('-');
      if (digits() == 0) return std::nullopt;
    }
    const char* first = text_.data() + begin;
    const char* last = text_.data() + at_;
    if (integral && negative) {
      std::int64_t v = 0;
      if (const auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) return json(v);
    } else if (integral) {
      std::uint64_t v = 0;
      if (const auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) return json(v);
    }
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ptr != last) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) v = out_of_range(first, last);
    if (!std::isfinite(v)) return std::nullopt;  // a number too large for a double is refused
    return json(v);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

json read_wiped_json(std::string_view text) {
  auto value = Reader(text).document();
  if (!value) return json(json::value_t::discarded);
  return std::move(*value);
}

}  // namespace tessary::app
