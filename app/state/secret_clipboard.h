#pragma once
// SecretClipboard: the secrets this program copies, each cleared again after
// clipboardClearSeconds (at least 5 s) while the clipboard still holds it.

#include <cstdint>

#include "app/error.h"
#include "app/runtime.h"
#include "app/state/app_host.h"
#include "app/state/clipboard_mark.h"
#include "app/state/config_holder.h"
#include "crypto/secure_buffer.h"

namespace tessary::app {

class SecretClipboard {
 public:
  SecretClipboard(AppHost& host, Runtime& runtime, const ConfigHolder& config)
      : host_(host), runtime_(runtime), config_(config) {}

  // Copies a secret and arms its clearing after clipboardClearSeconds (at least 5 s).
  [[nodiscard]] AppResult<void> copy(crypto::SecretText text);
  // Clears the clipboard while it still holds the last secret copied here.
  void clear_if_ours();
  // How many copies were made (each arms its own clearing).
  [[nodiscard]] std::uint64_t generation() const { return mark_.generation(); }

 private:
  AppHost& host_;
  Runtime& runtime_;
  const ConfigHolder& config_;
  ClipboardMark mark_;
};

}  // namespace tessary::app
