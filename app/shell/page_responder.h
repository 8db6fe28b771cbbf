#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "app/bridge/command_call.h"
#include "app/shell/page_answers.h"

namespace tessary::app {

// Where a page call's answer goes: the script-message reply, answered on
// `context` (the shell's main context, where every WebKit object is touched
// and released), and, for a large answer, the way to hand it to `view`'s
// page (none: every answer goes in the reply).
struct PageReplyTo {
  GMainContext* context;
  JSCContext* js;
  WebKitScriptMessageReply* reply;
  PageAnswers* answers;
  WebKitWebView* view;
};

// Answers a page call. Safe to answer from any thread. A responder dropped
// without an answer rejects the call, so no page promise waits for ever.
std::unique_ptr<CallResponder> make_page_responder(PageReplyTo to, std::string command);

}  // namespace tessary::app
