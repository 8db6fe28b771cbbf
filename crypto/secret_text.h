#pragma once
// SecretText: a plaintext text (an opened item field) whose bytes are wiped
// when they are released: on destruction, on clear and shrink, and on growth,
// when the old block is handed back after the copy. It keeps no bytes inside
// the object (unlike std::string's small-string buffer, which no allocator
// sees), so every byte goes through the wiping allocator. Copies are explicit
// (`clone()`); moving leaves the source empty.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "crypto/secure_buffer.h"
#include "crypto/wipe.h"

namespace tessary::crypto {

template <template <class> class Upstream = std::allocator>
class BasicSecretText {
 public:
  BasicSecretText() noexcept = default;
  explicit BasicSecretText(std::string_view text) { append(text); }

  BasicSecretText(const BasicSecretText&) = delete;
  BasicSecretText& operator=(const BasicSecretText&) = delete;
  BasicSecretText(BasicSecretText&&) noexcept = default;
  BasicSecretText& operator=(BasicSecretText&& other) noexcept {
    if (this != &other) {
      clear();
      chars_ = std::move(other.chars_);
    }
    return *this;
  }
  // Replaces the contents with a copy of `text` (not of another SecretText:
  // that is `clone()`).
  BasicSecretText& operator=(std::string_view text) {
    clear();
    append(text);
    return *this;
  }
  ~BasicSecretText() = default;  // the allocator wipes the block

  [[nodiscard]] BasicSecretText clone() const { return BasicSecretText(view()); }

  std::string_view view() const noexcept { return {chars_.data(), chars_.size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  const char* data() const noexcept { return chars_.data(); }
  char* data() noexcept { return chars_.data(); }
  std::size_t size() const noexcept { return chars_.size(); }
  bool empty() const noexcept { return chars_.empty(); }

  void reserve(std::size_t n) {
    if (n > chars_.capacity()) move_to_block_of(n);
  }
  void append(std::string_view text) {
    if (text.empty()) return;
    const std::size_t old = chars_.size();
    if (text.size() > chars_.capacity() - old) move_to_block_of(std::max(old + text.size(), 2 * chars_.capacity()));
    chars_.resize(old + text.size());
    std::memcpy(chars_.data() + old, text.data(), text.size());
  }
  BasicSecretText& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  void push_back(char c) {
    if (chars_.size() == chars_.capacity()) move_to_block_of(std::max<std::size_t>(16, 2 * chars_.capacity()));
    chars_.push_back(c);
  }
  // Wipes the contents in place and leaves the text empty (the block is kept).
  void clear() noexcept {
    if (!chars_.empty()) OPENSSL_cleanse(chars_.data(), chars_.size());
    chars_.clear();
  }

  friend bool operator==(const BasicSecretText& a, const BasicSecretText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const BasicSecretText& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  // The text copied into a block of `capacity` with memcpy, the old block
  // wiped as it goes: a vector with an allocator of its own moves its
  // elements one at a time when it grows, which costs more than the copy
  // (an export file grows to megabytes this way).
  void move_to_block_of(std::size_t capacity) {
    std::vector<char, WipingAllocator<char, Upstream>> bigger;
    bigger.reserve(capacity);
    bigger.resize(chars_.size());
    if (!chars_.empty()) std::memcpy(bigger.data(), chars_.data(), chars_.size());
    chars_.swap(bigger);
  }

  std::vector<char, WipingAllocator<char, Upstream>> chars_;
};

using SecretText = BasicSecretText<>;

}  // namespace tessary::crypto
