#include "app/state/secret_clipboard.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/steady_timer.hpp>

namespace tessary::app {
namespace {

// Copied secrets stay at least this long, so a quick paste still works.
constexpr std::uint32_t kMinClipboardSeconds = 5;

}  // namespace

AppResult<void> SecretClipboard::copy(crypto::SecretText text) {
  // Remembered before the text is offered, so a copy that fails half-way is
  // still cleared when it reached the clipboard.
  const std::uint64_t generation = mark_.remember(platform::clipboard_digest(text.view()));
  auto offered = host_.clipboard().offer_secret(std::move(text));

  const std::uint32_t seconds = std::max(config_.current().clipboard_clear_seconds, kMinClipboardSeconds);
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime_.executor(), std::chrono::seconds(seconds));
  timer->async_wait([this, timer, generation](const boost::system::error_code& ec) {
    if (ec) return;
    if (mark_.generation() == generation) clear_if_ours();
  });
  if (!offered) return std::unexpected(AppError::make("CLIPBOARD", offered.error()));
  return {};
}

void SecretClipboard::clear_if_ours() {
  const auto digest = mark_.digest();
  if (!digest) return;
  host_.clipboard().clear_if_holds(*digest);
  mark_.forget(*digest);
}

}  // namespace tessary::app
