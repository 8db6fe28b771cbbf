#pragma once

#include <set>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/bridge/bridge_protocol.h"

namespace tessary::app {

// Large answers on their way to the page. A listing is megabytes: made a
// script string, it is copied and converted several times between the two
// processes. Once the answer extension (answer_extension.cpp) has said, from
// a view's web process, that it is loaded there, the text goes to that
// view's page in a sealed memory file, and the web process parses it from
// those bytes in the page's world. Until then (the extension's file missing,
// unloadable, or gone since the web process before: every lock starts a new
// one), the reply carries the answer as any other. Main thread only.
class PageAnswers {
 public:
  PageAnswers() = default;
  PageAnswers(const PageAnswers&) = delete;
  PageAnswers& operator=(const PageAnswers&) = delete;

  // The extension said, from `view`'s web process, that it is loaded.
  void extension_loaded(WebKitWebView* view) { loaded_.insert(view); }
  // `view`'s web process ended: the next one has to say it again.
  void web_process_ended(WebKitWebView* view) { loaded_.erase(view); }
  // `view` has loaded a page: the extension, loaded, has said so by now
  // (its word comes when the web process makes the page, before any load);
  // its absence is logged, once.
  void page_loaded(WebKitWebView* view);
  // What the reply to `view`'s page carries for the answer `text`: for a
  // large answer with the extension loaded, the reply that hands it over
  // (bridge_protocol.h), the text itself sent to the extension in a memory
  // file and wiped here; otherwise `text` as it is.
  std::string reply_for(WebKitWebView* view, std::string text);

 private:
  std::set<WebKitWebView*> loaded_;
  bool absence_logged_ = false;
};

// 48 hexadecimal digits from the system's secure random source.
std::string unguessable_token();

}  // namespace tessary::app
