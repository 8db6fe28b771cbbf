// The page's bridge to the program. Runs in the top frame of the embedded
// interface before any page script, keeps its token and the message port in
// this closure, and exposes a frozen, non-replaceable window.__TESSARY__.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.tessary;
  if (!port || Object.prototype.hasOwnProperty.call(window, "__TESSARY__")) return;
  var post = port.postMessage.bind(port);
  var token = "@TOKEN@";
  var callbacks = new Map();
  var nextCallback = 1;

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, { callback: callback, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function deliver(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }

  function invoke(command, args) {
    var message;
    try {
      message = JSON.stringify({ token: token, cmd: String(command), args: args === undefined ? {} : args });
    } catch (failure) {
      return Promise.reject(String(failure && failure.message ? failure.message : failure));
    }
    return post(message).then(function (text) {
      var reply = JSON.parse(text);
      if (reply.ok === true) return reply.value;
      throw reply.error;
    });
  }

  var bridge = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    __deliver: deliver,
  });
  Object.defineProperty(window, "__TESSARY__", { value: bridge, writable: false, configurable: false });
})();
