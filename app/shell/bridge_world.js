// The program's end of the page bridge. Runs in a private script world of the
// top frame only, the one place the "tessary" message channel exists, so no
// page script in any frame can reach the channel or read the token. It takes
// calls from the top frame's page (bridge.js) and posts the answers back.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.tessary;
  if (!port) return;
  var post = port.postMessage.bind(port);
  // A call goes as the numbers of its text's bytes, not as a script string:
  // the program's end of the channel keeps what it received in its own
  // script context until it drops that context, seconds later, and numbers
  // it can zero as soon as it has read them (an unlock's master password),
  // where a string it cannot (page_bridge.cpp).
  var encoder = new TextEncoder();
  function encode(text) {
    return Array.from(encoder.encode(text));
  }
  var token = "@TOKEN@";
  var callPrefix = "tessary-call:";
  var replyPrefix = "tessary-reply:";

  function answer(id, text) {
    window.postMessage(replyPrefix + id + ":" + text, "*");
  }

  window.addEventListener("message", function (e) {
    // A subframe's parent.postMessage has that frame as its source, and an
    // event made by a script is not trusted: only the top frame's page may call.
    if (!e.isTrusted || e.source !== window || typeof e.data !== "string" || !e.data.startsWith(callPrefix)) return;
    var call;
    try {
      call = JSON.parse(e.data.slice(callPrefix.length));
    } catch (failure) {
      return;
    }
    if (call === null || typeof call !== "object" || typeof call.id !== "number") return;
    var message = JSON.stringify({
      token: token,
      cmd: String(call.cmd),
      bytes: call.bytes === true,
      args: call.args === undefined ? {} : call.args,
    });
    post(encode(message)).then(function (text) { answer(call.id, text); }, function (failure) {
      answer(call.id, "!" + JSON.stringify(String(failure && failure.message ? failure.message : failure)));
    });
  });
})();
