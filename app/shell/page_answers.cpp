#include "app/shell/page_answers.h"

#include <openssl/rand.h>

#include "app/bridge/bridge_protocol.h"
#include "crypto/wipe.h"

namespace tessary::app {

std::string unguessable_token() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no secure randomness: nothing is safe
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

void wipe_and_delete(gpointer data) {
  auto* text = static_cast<std::string*>(data);
  crypto::wipe(*text);
  delete text;
}

}  // namespace

std::string PageAnswers::put(WebKitWebView* view, std::string text) {
  auto token = unguessable_token();
  held_.emplace(token, Held{view, new std::string(std::move(text))});
  return token;
}

GBytes* PageAnswers::take(WebKitWebView* view, std::string_view path) {
  if (!path.starts_with(kAnswerPath)) return nullptr;
  const auto found = held_.find(path.substr(kAnswerPath.size()));
  if (found == held_.end() || found->second.view != view) return nullptr;
  std::string* text = found->second.text;
  held_.erase(found);
  return g_bytes_new_with_free_func(text->data(), text->size(), wipe_and_delete, text);
}

void PageAnswers::clear() {
  for (auto& [token, held] : held_) wipe_and_delete(held.text);
  held_.clear();
}

}  // namespace tessary::app
