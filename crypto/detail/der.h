#pragma once
// A minimal strict DER reader (X.690 §10) for the key structures the core
// parses itself: definite minimal lengths only, no trailing data. Errors are
// short English descriptions of the fault. Internal to crypto/.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace tessary::crypto::detail::der {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kSequence = 0x30;

struct Element {
  std::uint8_t tag = 0;
  Bytes content;
};

class Reader {
 public:
  explicit Reader(Bytes data) : rest_(data) {}
  bool empty() const noexcept { return rest_.empty(); }
  std::uint8_t peek_tag() const noexcept { return rest_.empty() ? 0 : rest_[0]; }
  // The next element, whatever its tag.
  [[nodiscard]] std::expected<Element, std::string> next();
  // The next element's content; fails unless its tag is `tag`.
  [[nodiscard]] std::expected<Bytes, std::string> expect(std::uint8_t tag);
  // Fails when anything is left.
  [[nodiscard]] std::expected<void, std::string> finish() const;

 private:
  Bytes rest_;
};

// A reader over the content of the one SEQUENCE that makes up `whole`.
[[nodiscard]] std::expected<Reader, std::string> sequence_of(Bytes whole);

// The next INTEGER of `r` as a positive magnitude.
[[nodiscard]] std::expected<Bytes, std::string> next_positive_integer(Reader& r);

// The magnitude of a DER INTEGER that must be positive (leading zero
// stripped); fails on a negative, empty or non-minimal encoding.
[[nodiscard]] std::expected<Bytes, std::string> positive_integer(Bytes content);

// A small non-negative INTEGER (e.g. a version number).
[[nodiscard]] std::expected<std::uint64_t, std::string> small_integer(Bytes content);

// An OBJECT IDENTIFIER in dotted form ("1.2.840.113549.1.1.1").
[[nodiscard]] std::expected<std::string, std::string> oid_dotted(Bytes content);

}  // namespace tessary::crypto::detail::der
