#pragma once

#include <map>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/bridge/bridge_protocol.h"

namespace tessary::app {

// Large answers on their way to the page. A listing is megabytes: made a
// script string, it is copied and converted several times between the two
// processes. With the answer extension loaded (answer_extension.cpp), the
// text goes to the view's page in a sealed memory file, and the web process
// parses it from those bytes in the page's world; without it, the answer is
// held here and reaches the page as the body of a fetch from the asset
// scheme, which WebKit carries in 8 KiB pieces, one message each. Each answer
// is taken once, with an unguessable token, by the view it was made for;
// every text is wiped once the engine lets it go or the page that would take
// it is gone. Main thread only.
class PageAnswers {
 public:
  PageAnswers() = default;
  PageAnswers(const PageAnswers&) = delete;
  PageAnswers& operator=(const PageAnswers&) = delete;
  ~PageAnswers() { clear(); }

  // Large answers go to the web process's answer extension (answer_extension.cpp)
  // instead of the asset scheme, once the context loads it.
  void hand_to_extension() { by_extension_ = true; }
  // Whether `text` is large enough to go apart from the reply, by the way it would go.
  bool takes(std::string_view text) const { return by_extension_ ? is_handed_answer(text) : is_fetched_answer(text); }
  // The reply that hands the large answer `text` over to `view`'s page
  // (bridge_protocol.h): sent to its extension in a memory file, or kept for
  // the page's fetch.
  std::string reply_for(WebKitWebView* view, std::string text);
  // Keeps `text` for `view`; gives its token.
  std::string put(WebKitWebView* view, std::string text);
  // The answer under the path `path` (kAnswerPath and a token) for `view`, taken out: bytes that wipe
  // the text when the engine releases them; null when there is none.
  GBytes* take(WebKitWebView* view, std::string_view path);
  // Wipes and drops every answer not fetched.
  void clear();

 private:
  struct Held {
    WebKitWebView* view;
    std::string* text;
  };
  std::map<std::string, Held, std::less<>> held_;
  bool by_extension_ = false;
};

// 48 hexadecimal digits from the system's secure random source.
std::string unguessable_token();

}  // namespace tessary::app
