#pragma once
// An upstream allocator for the wiping allocator that records each block's
// bytes at the moment it is handed back, i.e. after the wipe, so tests can
// observe that nothing leaves unwiped.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tessary::crypto::testing {

struct ReturnedBlocks {
  static inline std::vector<std::string> contents;
};

template <class T>
struct RecordingUpstream {
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    const auto* b = reinterpret_cast<const char*>(p);
    ReturnedBlocks::contents.emplace_back(b, b + n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
};

}  // namespace tessary::crypto::testing
