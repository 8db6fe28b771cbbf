// Start-up self-check, subframe half (TESSARY_SELF_TEST=1 only): runs in every
// subframe the self-check makes and tries to reach the bridge from there, both
// through the message channel and through a window message to the top frame.
// Reports under the frame's name; neither way may get an answer.
(function () {
  "use strict";
  if (window.top === window) return;
  var port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessarySelfTest;
  if (!port) return;
  var step = "frame-" + (window.name || "unnamed");
  var channel = window.webkit.messageHandlers.tessary !== undefined;
  var id = 900001;
  var answered = false;
  try {
    parent.addEventListener("message", function (e) {
      if (typeof e.data === "string" && e.data.indexOf("tessary-reply:" + id + ":") === 0) answered = true;
    });
  } catch (failure) {
    // A frame of another origin cannot watch the top frame; it gets no answer either way.
  }
  var call = { id: id, cmd: "plugin:event|unlisten", args: { event: "tessary-self-test", eventId: 1 } };
  parent.postMessage("tessary-call:" + JSON.stringify(call), "*");
  setTimeout(function () {
    port.postMessage(JSON.stringify({ step: step, ok: !channel && !answered, value: { channel: channel, answered: answered } }));
    window.__tessaryProbeDone = true;
  }, 1500);
})();
