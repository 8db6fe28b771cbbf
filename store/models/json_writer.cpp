/*
 * Writes JSON piece by piece onto the end of a caller's text and works out commas, line breaks and
 * indentation itself. Keys and values settle their separator from two pieces of shared state: a
 * stack with one entry for each open object or array, and a flag saying that a key was just
 * written. Opening a container pushes an entry and closing it pops one, so begin and end calls
 * must pair up. A parsed value is walked with a stack of its own and sent through these same
 * calls.
 */
#include "store/models/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "store/models/json_plain_run.h"
#include "store/models/json_text_reader.h"

namespace tessary::store {

using namespace std::string_view_literals;

// Copies plain stretches in bulk: `run` marks the first byte not yet written, and a byte that
// needs an escape first flushes what stands before it. For "a", line feed, "b", the feed at index
// 1 appends "a" and its escape, `run` becomes 2, and the last append writes "b".
template <class Out>
void append_json_string(Out& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    i += detail::json_plain_run<false>(text, i);
    if (i == text.size()) break;
    // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative, pass
    // for controls below 0x20 and be escaped.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

template <class Out>
void BasicJsonWriter<Out>::separate() {
  // The comma of a member is placed with its key, so the value after it gets none. Clearing the
  // flag lets the next key separate again.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A value outside any container gets neither comma nor line break.
  if (first_.empty()) return;
  if (!first_.back()) out_.push_back(',');
  first_.back() = false;
  if (indented_) new_line(first_.size());
}

template <class Out>
void BasicJsonWriter<Out>::new_line(std::size_t depth) {
  out_.push_back('\n');
  static constexpr std::string_view spaces = "                                                                ";
  for (std::size_t left = 2 * depth; left > 0;) {
    const std::size_t n = std::min(left, spaces.size());
    out_.append(spaces.substr(0, n));
    left -= n;
  }
}

// An empty object or array closes on its own line's bracket: {} or [].
template <class Out>
void BasicJsonWriter<Out>::close(char bracket) {
  // Needs an open level, since back() on an empty stack is undefined. The bracket stands one level
  // left of the members, so closing the outermost object indents by 0. The entry is popped last
  // because the test and the depth both read it.
  if (indented_ && !first_.back()) new_line(first_.size() - 1);
  out_.push_back(bracket);
  first_.pop_back();
}

template <class Out>
void BasicJsonWriter<Out>::begin_object() {
  // The separator belongs to the enclosing level, so it is written before the new level is pushed.
  separate();
  out_.push_back('{');
  first_.push_back(true);
}

template <class Out>
void BasicJsonWriter<Out>::continue_object() {
  // False means that a member is already there, so the next key starts with a comma. The text must
  // therefore hold at least one member after its brace.
  first_.push_back(false);
}

template <class Out>
void BasicJsonWriter<Out>::end_object() {
  close('}');
}

template <class Out>
void BasicJsonWriter<Out>::begin_array() {
  separate();
  out_.push_back('[');
  first_.push_back(true);
}

template <class Out>
void BasicJsonWriter<Out>::end_array() {
  close(']');
}

template <class Out>
void BasicJsonWriter<Out>::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  // Views of known length: a plain literal here costs a strlen on every key.
  out_.append(indented_ ? ": "sv : ":"sv);
  after_key_ = true;
}

template <class Out>
void BasicJsonWriter<Out>::plain_key(std::string_view name) {
  char text[64];
  // Takes the short way only where separate() would add at most a comma: compact layout, inside a
  // container, not after a key. The 4 counts the comma, two quotes and colon, so names up to 60
  // bytes fit; longer ones take the general path below. A second member named Id gives 6 bytes:
  // ,"Id":
  if (!indented_ && !after_key_ && !first_.empty() && name.size() + 4 <= sizeof text) {
    // The separator, the quoted name and the colon in one append: every
    // member of every row of a listing passes here, and four appends cost
    // more than the bytes they write.
    std::size_t n = 0;
    if (!first_.back()) text[n++] = ',';
    first_.back() = false;
    text[n++] = '"';
    std::memcpy(text + n, name.data(), name.size());
    n += name.size();
    text[n++] = '"';
    text[n++] = ':';
    out_.append(std::string_view(text, n));
    after_key_ = true;
    return;
  }
  separate();
  out_.push_back('"');
  out_.append(name);
  out_.append(indented_ ? "\": "sv : "\":"sv);
  after_key_ = true;
}

template <class Out>
void BasicJsonWriter<Out>::null() {
  separate();
  out_.append("null"sv);
}

template <class Out>
void BasicJsonWriter<Out>::boolean(bool value) {
  separate();
  out_.append(value ? "true"sv : "false"sv);
}

template <class Out>
void BasicJsonWriter<Out>::i64(std::int64_t value) {
  separate();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and `ec` needs no check. The same holds for the 20 digits of the largest unsigned
  // value.
  char buffer[24];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(std::string_view(buffer, static_cast<std::size_t>(ptr - buffer)));
}

template <class Out>
void BasicJsonWriter<Out>::u64(std::uint64_t value) {
  separate();
  char buffer[24];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(std::string_view(buffer, static_cast<std::size_t>(ptr - buffer)));
}

template <class Out>
void BasicJsonWriter<Out>::string(std::string_view value) {
  separate();
  append_json_string(out_, value);
}

template <class Out>
void BasicJsonWriter<Out>::opt_i64(const std::optional<std::int64_t>& value) {
  if (value) i64(*value);
  else null();
}

template <class Out>
void BasicJsonWriter<Out>::scalar(const nlohmann::json& v) {
  using Type = nlohmann::json::value_t;
  switch (v.type()) {
    case Type::boolean: boolean(v.get<bool>()); return;
    case Type::number_integer: i64(v.get<std::int64_t>()); return;
    // Kept apart from the signed case, as values above the i64 maximum would turn negative there.
    case Type::number_unsigned: u64(v.get<std::uint64_t>()); return;
    case Type::number_float: {
      const double d = v.get<double>();
      // JSON has no notation for NaN or infinity. The test comes before separate() because null()
      // calls it too, and a second call could add a stray comma.
      if (!std::isfinite(d)) {
        null();
        return;
      }
      separate();
      out_.append(format_json_double(d));
      return;
    }
    case Type::string: string(v.get_ref<const std::string&>()); return;
    default: null(); return;
  }
}

// Iterative, so a value of any depth is written without deepening the stack.
template <class Out>
void BasicJsonWriter<Out>::value(const nlohmann::json& root) {
  struct Frame {
    const nlohmann::json* node;
    nlohmann::json::const_iterator next;
  };
  // The containers begun but not yet closed, innermost last. For {"a":[1]} the object is pushed,
  // its key written and the array pushed; 1 is written, then each container is closed and popped
  // once its iterator reaches the end.
  std::vector<Frame> open;
  auto start = [&](const nlohmann::json& v) {
    if (v.is_array()) {
      begin_array();
      open.push_back({&v, v.cbegin()});
    } else if (v.is_object()) {
      begin_object();
      open.push_back({&v, v.cbegin()});
    } else {
      scalar(v);
    }
  };
  start(root);
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.node->cend()) {
      if (top.node->is_array()) end_array();
      else end_object();
      open.pop_back();
      continue;
    }
    // Advances the iterator before the member is started, so that the walk resumes behind it when
    // this container is on top again.
    const auto member = top.next++;
    if (top.node->is_object()) key(member.key());
    start(*member);  // may grow `open`; `top` is not used after this
  }
}

// The templates are defined here and not in the header, so a further text type needs its own
// instantiations in this place to link.
template class BasicJsonWriter<std::string>;
template class BasicJsonWriter<crypto::SecretText>;
template void append_json_string(std::string& out, std::string_view text);
template void append_json_string(crypto::SecretText& out, std::string_view text);

std::string to_compact_json(const nlohmann::json& value) {
  std::string out;
  JsonWriter writer(out);
  writer.value(value);
  return out;
}

}  // namespace tessary::store
