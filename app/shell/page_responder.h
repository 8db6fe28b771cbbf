#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "app/bridge/command_call.h"

namespace tessary::app {

// Answers a page call through its script-message reply. Safe to answer from
// any thread: the reply is handed to `context` (the shell's main context),
// where every WebKit object is touched and released. A responder dropped
// without an answer rejects the call, so no page promise waits for ever.
std::unique_ptr<CallResponder> make_page_responder(GMainContext* context, JSCContext* js,
                                                   WebKitScriptMessageReply* reply, std::string command);

}  // namespace tessary::app
