/*
 * Copies at most 15 bytes into a zero-filled 16-byte buffer, so the name handed to
 * pthread_setname_np is always null-terminated and fits.
 */
#include "app/platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace tessary::app::platform {

void name_this_thread(std::string_view name) {
  std::array<char, 16> text{};
  const auto kept = std::min(name.size(), text.size() - 1);
  std::copy_n(name.data(), kept, text.data());
  pthread_setname_np(pthread_self(), text.data());
}

}  // namespace tessary::app::platform
