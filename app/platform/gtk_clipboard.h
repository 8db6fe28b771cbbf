#pragma once
// The desktop clipboard of a GTK program (X11 and Wayland through GDK).
//
// A secret is served from a buffer of our own for as long as the program
// owns the clipboard: it is never handed to a clipboard manager (GTK keeps a
// clipboard's contents after exit only when asked to, and this class never
// asks), it carries the "x-kde-passwordManagerHint" target with the data
// "secret" so that clipboard histories that honour it skip it, and its buffer
// is wiped the moment it is replaced, cleared, or taken over by another
// program. GTK itself copies the text into each paste it answers; those
// short-lived copies are GTK's and are not wiped.
//
// Built and destroyed on the main (GTK) thread; `offer_secret` and
// `clear_if_holds` may be called from any thread.

#include <chrono>
#include <memory>
#include <thread>

#include <gtk/gtk.h>

#include "app/platform/clipboard.h"

namespace tessary::app::platform {

inline constexpr std::string_view kClipboardPlaceError =
    "Unknown error while interacting with the clipboard: Could not place the specified text to the clipboard";
inline constexpr std::string_view kPasswordManagerHintTarget = "x-kde-passwordManagerHint";

class GtkSecretClipboard final : public Clipboard {
 public:
  // `selection` is GDK_SELECTION_CLIPBOARD for the program; tests may use another.
  explicit GtkSecretClipboard(GdkAtom selection = GDK_SELECTION_CLIPBOARD);
  // Empties the clipboard if it still serves our text, so no copy outlives us.
  ~GtkSecretClipboard() override;
  GtkSecretClipboard(const GtkSecretClipboard&) = delete;
  GtkSecretClipboard& operator=(const GtkSecretClipboard&) = delete;

  [[nodiscard]] std::expected<void, std::string> offer_secret(crypto::SecretText text) override;
  void clear_if_holds(const ClipboardDigest& digest) override;

  // Whether the clipboard still serves a text of ours (main thread).
  [[nodiscard]] bool serving() const;

  // How long a worker waits for the main thread to take the text.
  static constexpr std::chrono::seconds kMainThreadWait{5};

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::thread::id main_thread_;
};

}  // namespace tessary::app::platform
