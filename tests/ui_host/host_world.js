// The test host's end of the page bridge, the stand-in for the shell's
// bridge_world.js: the browser harness injects it at document start before
// the shell's own bridge.js, which runs unchanged. It takes the calls that
// bridge.js posts in this frame, sends them to the host (POST /call, the
// run's token in a header) and posts the answers back; events come over the
// host's WebSocket, the token offered as a subprotocol. The harness puts
// the run's token and the host's origin in place of the markers below; the
// token lives only in this closure and goes to no other origin. When a lock
// ends the page, as the shell ends its web process, nothing more goes in or
// out of it and the page loads afresh.
(function () {
  "use strict";
  var origin = "@ORIGIN@";
  if (window.top !== window || window.location.origin !== origin) return;
  var token = "@TOKEN@";
  var doFetch = window.fetch.bind(window);
  var Socket = window.WebSocket;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var postToWindow = window.postMessage.bind(window);
  var callPrefix = "tessary-call:";
  var replyPrefix = "tessary-reply:";

  var ended = false;

  function answer(id, text) {
    if (!ended) postToWindow(replyPrefix + id + ":" + text, "*");
  }

  // A listener's registration waits for the event socket (or its failure),
  // so a listener the page has registered never misses an event sent right
  // after; other calls go at once, as an event can only reach a listener
  // registered before it, and so after the socket opened.
  var listenCommand = "plugin:event|listen";
  var sent = Promise.resolve();
  var socketReady = new Promise(function (resolve) {
    var socket = new Socket(origin.replace(/^http/, "ws") + "/events", ["tessary-events", "tessary-token." + token]);
    var timer = setTimeout(resolve, 3000);
    socket.onopen = function () {
      clearTimeout(timer);
      resolve();
    };
    socket.onerror = function () {
      clearTimeout(timer);
      resolve();
    };
    socket.onmessage = function (e) {
      var message;
      try {
        message = parse(e.data);
      } catch (failure) {
        return;
      }
      if (ended) return;
      if (message && message.pageEnd === true) {
        ended = true;
        socket.close();
        window.location.reload();
        return;
      }
      var bridge = window.__TESSARY__;
      if (bridge && typeof message.handler === "number") bridge.__deliver(message.handler, message.data);
    };
  });

  window.addEventListener("message", function (e) {
    if (ended || !e.isTrusted || e.source !== window || typeof e.data !== "string" || !e.data.startsWith(callPrefix)) return;
    var call;
    try {
      call = parse(e.data.slice(callPrefix.length));
    } catch (failure) {
      return;
    }
    if (call === null || typeof call !== "object" || typeof call.id !== "number") return;
    var body = stringify({ cmd: String(call.cmd), bytes: call.bytes === true, args: call.args === undefined ? {} : call.args });
    (call.cmd === listenCommand ? socketReady : sent)
      .then(function () {
        return doFetch(origin + "/call", {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Tessary-Token": token },
          body: body,
          credentials: "omit",
          cache: "no-store",
        });
      })
      .then(function (response) {
        return response.text().then(function (text) {
          if (!response.ok) throw new Error("HTTP " + response.status + ": " + text);
          answer(call.id, text);
        });
      })
      .catch(function (failure) {
        answer(call.id, "!" + stringify(String(failure && failure.message ? failure.message : failure)));
      });
  });
})();
