/*
 * Reads DER by moving a view over the caller's bytes: Reader::next splits off one element, expect
 * adds a tag check, and the helpers interpret the content that comes back. Returned spans point
 * into the input, which must outlive them.
 */
#include "crypto/detail/der.h"

#include <cstdio>

namespace tessary::crypto::detail::der {

namespace {

std::unexpected<std::string> fault(std::string text) { return std::unexpected(std::move(text)); }

std::string hex_tag(std::uint8_t tag) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", tag);
  return buf;
}

// Reads a definite DER length at `pos`, advancing it.
std::expected<std::size_t, std::string> read_length(Bytes data, std::size_t& pos) {
  if (pos >= data.size()) return fault("unexpected end of data");
  const std::uint8_t first = data[pos++];
  if (first < 0x80) return first;
  if (first == 0x80) return fault("indefinite length");
  // The low seven bits count the length bytes that follow: 82 01 00 has count 2 and gives 256.
  const std::size_t count = first & 0x7f;
  if (count > 4) return fault("length too large");
  if (data.size() - pos < count) return fault("unexpected end of data");
  std::size_t len = 0;
  for (std::size_t i = 0; i < count; ++i) len = (len << 8) | data[pos++];
  // Refuses lengths a shorter form could hold: 81 7f fits the one-byte form, and 82 00 80 has a
  // zero top byte (128 >> 8 is 0).
  if (len < 0x80 || (count > 1 && (len >> (8 * (count - 1))) == 0)) return fault("non-minimal length");
  return len;
}

}  // namespace

std::expected<Element, std::string> Reader::next() {
  if (rest_.empty()) return fault("unexpected end of data");
  std::size_t pos = 1;
  const std::uint8_t tag = rest_[0];
  // Five set low bits announce a tag number in further bytes, which a one-byte tag can't hold.
  if ((tag & 0x1f) == 0x1f) return fault("unsupported tag " + hex_tag(tag));
  auto len = read_length(rest_, pos);
  if (!len) return std::unexpected(len.error());
  if (rest_.size() - pos < *len) return fault("unexpected end of data");
  Element e{tag, rest_.subspan(pos, *len)};
  // The reader moves only here, after every check, so a failed call leaves it at the same element.
  rest_ = rest_.subspan(pos + *len);
  return e;
}

std::expected<Bytes, std::string> Reader::expect(std::uint8_t tag) {
  if (rest_.empty()) return fault("unexpected end of data");
  if (rest_[0] != tag) return fault("unexpected tag " + hex_tag(rest_[0]) + " (expected " + hex_tag(tag) + ")");
  auto e = next();
  if (!e) return std::unexpected(e.error());
  return e->content;
}

std::expected<void, std::string> Reader::finish() const {
  if (!rest_.empty()) return fault("trailing data");
  return {};
}

std::expected<Reader, std::string> sequence_of(Bytes whole) {
  Reader outer(whole);
  auto content = outer.expect(kSequence);
  if (!content) return std::unexpected(content.error());
  if (auto end = outer.finish(); !end) return std::unexpected(end.error());
  return Reader(*content);
}

std::expected<Bytes, std::string> next_positive_integer(Reader& r) {
  auto content = r.expect(kInteger);
  if (!content) return std::unexpected(content.error());
  return positive_integer(*content);
}

std::expected<Bytes, std::string> positive_integer(Bytes content) {
  if (content.empty()) return fault("empty integer");
  if (content[0] & 0x80) return fault("negative integer");
  // A leading zero is allowed only to keep the sign bit clear: 00 80 is 128, while 00 7f is
  // refused. A lone 00 passes as zero, so callers that need more than zero must check.
  if (content.size() > 1 && content[0] == 0 && !(content[1] & 0x80)) return fault("non-minimal integer");
  return content[0] == 0 && content.size() > 1 ? content.subspan(1) : content;
}

std::expected<std::uint64_t, std::string> small_integer(Bytes content) {
  auto magnitude = positive_integer(content);
  if (!magnitude) return std::unexpected(magnitude.error());
  if (magnitude->size() > 8) return fault("integer too large");
  std::uint64_t v = 0;
  for (auto b : *magnitude) v = (v << 8) | b;
  return v;
}

std::expected<std::string, std::string> oid_dotted(Bytes content) {
  if (content.empty() || (content.back() & 0x80)) return fault("invalid object identifier");
  std::string out;
  std::uint64_t arc = 0;
  bool first = true;
  for (std::size_t i = 0; i < content.size(); ++i) {
    // An arc is zero only before its first byte, where 80 would be a padding zero.
    if (arc == 0 && content[i] == 0x80) return fault("invalid object identifier");
    // Checked before the shift, which would otherwise push out the top seven bits.
    if (arc > (UINT64_MAX >> 7)) return fault("object identifier arc too large");
    arc = (arc << 7) | (content[i] & 0x7f);
    if (content[i] & 0x80) continue;
    if (first) {
      // The first number packs two arcs as 40 * top + second: 2a is 42, giving 1.2. Under top 2
      // the second may pass 39: 88 37 is 1079, giving 2.999.
      const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
      out = std::to_string(top) + "." + std::to_string(arc - 40 * top);
      first = false;
    } else {
      out += "." + std::to_string(arc);
    }
    arc = 0;
  }
  return out;
}

}  // namespace tessary::crypto::detail::der
