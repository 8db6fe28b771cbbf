#pragma once
// SecureBuffer: the one container for key bytes and plaintext secrets.
//
// Every allocation it owns is overwritten with OPENSSL_cleanse before it goes
// back to the heap, including the old block when the buffer grows, so no copy
// of a secret is left behind by a reallocation. It cannot be copied (a copy is
// an explicit `clone()`), only moved. Equality is constant time in the
// contents; the length is not treated as secret.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>

namespace tessary::crypto {

// Constant-time comparison of two byte strings of public length: no branch
// on their contents, eight bytes at a step. It runs for every text a listing
// opens (the held key against the row's), where a byte loop cost 2% of it.
inline bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  std::uint64_t diff = 0;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    diff |= x ^ y;
  }
  for (; i < a.size(); ++i) diff |= static_cast<std::uint64_t>(a[i] ^ b[i]);
  return diff == 0;
}
inline bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
  return constant_time_equal(std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()),
                             std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
}

// Allocator that wipes each block in full (its whole capacity) before handing
// it back to `Upstream` (a stateless allocator; std::allocator in production).
template <class T, template <class> class Upstream = std::allocator>
struct WipingAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = WipingAllocator<U, Upstream>;
  };
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U, Upstream>&) noexcept {}

  T* allocate(std::size_t n) { return Upstream<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    Upstream<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U, Upstream>&) const noexcept {
    return true;
  }
};

class SecureBuffer {
 public:
  SecureBuffer() = default;
  // `size` zero bytes.
  explicit SecureBuffer(std::size_t size) : bytes_(size) {}
  static SecureBuffer copy_of(std::span<const std::uint8_t> bytes) {
    SecureBuffer b;
    b.bytes_.assign(bytes.begin(), bytes.end());
    return b;
  }
  static SecureBuffer copy_of(std::string_view text) {
    return copy_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  SecureBuffer(SecureBuffer&&) noexcept = default;
  SecureBuffer& operator=(SecureBuffer&&) noexcept = default;
  ~SecureBuffer() = default;  // the allocator wipes the block

  [[nodiscard]] SecureBuffer clone() const { return copy_of(span()); }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const noexcept { return bytes_[i]; }
  auto begin() noexcept { return bytes_.begin(); }
  auto end() noexcept { return bytes_.end(); }
  auto begin() const noexcept { return bytes_.begin(); }
  auto end() const noexcept { return bytes_.end(); }

  std::span<std::uint8_t> span() noexcept { return bytes_; }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  // The contents read as text (no UTF-8 check; callers that need text check it).
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

  void reserve(std::size_t n) { bytes_.reserve(n); }
  // Shrinking wipes the dropped tail at once; growing adds zero bytes.
  void resize(std::size_t n) {
    if (n < bytes_.size()) OPENSSL_cleanse(bytes_.data() + n, bytes_.size() - n);
    bytes_.resize(n);
  }
  void append(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void append(std::string_view text) {
    append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void push_back(std::uint8_t b) { bytes_.push_back(b); }
  // Wipes the contents and leaves the buffer empty.
  void clear() noexcept { resize(0); }

  // Constant time in the contents; buffers of different lengths are unequal.
  bool equals(std::span<const std::uint8_t> other) const noexcept { return constant_time_equal(span(), other); }
  bool operator==(const SecureBuffer& other) const noexcept { return equals(other.span()); }

 private:
  std::vector<std::uint8_t, WipingAllocator<std::uint8_t>> bytes_;
};

// A fixed-size secret held inline (no heap), for keys of a known width.
// Wiped on destruction; moving copies the bytes and wipes the source, which
// stays a valid all-zero value. Copying is explicit (`clone()`).
template <std::size_t N>
class SecureArray {
 public:
  SecureArray() noexcept = default;
  explicit SecureArray(std::span<const std::uint8_t, N> bytes) noexcept {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  }
  SecureArray(const SecureArray&) = delete;
  SecureArray& operator=(const SecureArray&) = delete;
  SecureArray(SecureArray&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
  SecureArray& operator=(SecureArray&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      other.wipe();
    }
    return *this;
  }
  ~SecureArray() { wipe(); }

  [[nodiscard]] SecureArray clone() const noexcept { return SecureArray(span()); }
  static constexpr std::size_t size() noexcept { return N; }
  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::span<std::uint8_t, N> span() noexcept { return bytes_; }
  std::span<const std::uint8_t, N> span() const noexcept { return bytes_; }
  void wipe() noexcept { OPENSSL_cleanse(bytes_.data(), N); }
  // Constant time.
  bool operator==(const SecureArray& other) const noexcept { return constant_time_equal(span(), other.span()); }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace tessary::crypto
