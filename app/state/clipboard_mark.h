#pragma once
// ClipboardMark: the digest of the last secret this program copied, so that
// clearing touches the clipboard only while it still holds that copy, and
// the generation of that copy, so that only the latest copy's timer clears.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/platform/clipboard.h"

namespace tessary::app {

class ClipboardMark {
 public:
  // Remembers a copy; its generation.
  std::uint64_t remember(const platform::ClipboardDigest& digest) {
    {
      std::scoped_lock lock(mutex_);
      digest_ = digest;
    }
    return generation_.fetch_add(1) + 1;
  }
  [[nodiscard]] std::uint64_t generation() const { return generation_.load(); }
  [[nodiscard]] std::optional<platform::ClipboardDigest> digest() const {
    std::scoped_lock lock(mutex_);
    return digest_;
  }
  // Forgets the copy of `digest`; a copy made meanwhile keeps its own.
  void forget(const platform::ClipboardDigest& digest) {
    std::scoped_lock lock(mutex_);
    if (digest_ == digest) digest_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<platform::ClipboardDigest> digest_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace tessary::app
