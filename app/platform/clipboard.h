#pragma once
// The desktop clipboard as the program uses it for secrets. The Linux form
// (GTK, app/shell) offers the text on the main thread with the
// password-manager hint and never hands it to a clipboard manager; the
// buffer it serves to pastes is wiped when replaced or cleared.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "crypto/secret_text.h"

namespace tessary::app::platform {

using ClipboardDigest = std::array<std::uint8_t, 32>;  // SHA-256 of the text's UTF-8 bytes

// The digest by which the program knows its own copy on the clipboard.
[[nodiscard]] ClipboardDigest clipboard_digest(std::string_view text);

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts `text` on the clipboard as the program's copy; any thread (blocks
  // until the desktop took it). The error is the user's text ("CLIPBOARD").
  [[nodiscard]] virtual std::expected<void, std::string> offer_secret(crypto::SecretText text) = 0;
  // Empties the clipboard when it still holds the program's copy whose
  // digest is `digest`; never touches a text copied since by anyone. The
  // check and the clearing happen together on the desktop's thread; from
  // another thread the request is queued there and this returns at once.
  virtual void clear_if_holds(const ClipboardDigest& digest) = 0;
};

}  // namespace tessary::app::platform
