#pragma once
// Shared by the fuzz targets: a broken property stops the run like a crash.

#include <cstdlib>

namespace tessary::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace tessary::fuzz
