// The page's bridge to the program. Runs in the top frame of the embedded
// interface before any page script and exposes a frozen, non-replaceable
// window.__TESSARY__. Calls travel to the program's end (bridge_world.js) as
// window messages. Everything it uses is looked up here, once, so a page
// script that later replaces JSON, Promise or a prototype method cannot
// change what the bridge sends or answers.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TESSARY__")) return;
  var apply = Reflect.apply;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var toText = String;
  var PromiseOf = Promise;
  var rejected = Promise.reject.bind(Promise);
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var createDictionary = Object.create.bind(Object, null);
  var postToWindow = window.postMessage;
  var sliceText = String.prototype.slice;
  var isByteView = ArrayBuffer.isView;
  var ByteBuffer = ArrayBuffer;
  var indexOfText = String.prototype.indexOf;
  var then = Promise.prototype.then;
  var eventData = Object.getOwnPropertyDescriptor(MessageEvent.prototype, "data").get;
  var eventSource = Object.getOwnPropertyDescriptor(MessageEvent.prototype, "source").get;
  var self = window;
  // The web process's answer extension, when the program loaded it: taken
  // from the window before any page script runs.
  var takeAnswer = typeof window.__tessaryTakeAnswer === "function" ? window.__tessaryTakeAnswer : null;
  delete window.__tessaryTakeAnswer;
  var callPrefix = "tessary-call:";
  var replyPrefix = "tessary-reply:";
  // What the user reads when the bridge itself fails; the engine's or the
  // extension's own words go to the program's log.
  var unreadable = "Não foi possível ler a resposta do programa. Tente de novo.";
  var unsendable = "Não foi possível enviar o pedido ao programa. Tente de novo.";
  var faultCommand = "plugin:log|bridge_fault";
  var callbacks = createDictionary();
  var pending = createDictionary();
  var nextCallback = 1;
  var nextCall = 1;

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks[id] = { callback: callback, once: once === true };
    return id;
  }

  function unregisterCallback(id) {
    delete callbacks[id];
  }

  function deliver(id, data) {
    var entry = callbacks[id];
    if (!entry) return;
    if (entry.once) delete callbacks[id];
    entry.callback(data);
  }

  function invoke(command, args) {
    var id = nextCall++;
    var message;
    try {
      // Raw bytes carry no named arguments: the program refuses every
      // argument of such a call, so only the fact is sent.
      var bytes = args instanceof ByteBuffer || isByteView(args);
      message = bytes
        ? stringify({ id: id, cmd: toText(command), bytes: true, args: {} })
        : stringify({ id: id, cmd: toText(command), args: args === undefined ? {} : args });
    } catch (failure) {
      return rejected(fault(unsendable, failure));
    }
    return new PromiseOf(function (resolve, reject) {
      pending[id] = { resolve: resolve, reject: reject };
      apply(postToWindow, self, [callPrefix + message, "*"]);
    });
  }

  // Sends the cause of a failure, in the engine's words, to the program's
  // log, and gives what the user reads instead.
  function fault(shown, failure) {
    var cause = toText(failure && failure.message ? failure.message : failure);
    apply(then, invoke(faultCommand, { text: cause }), [undefined, function () {}]);
    return shown;
  }

  // Answers come from the program's end in this same frame.
  window.addEventListener("message", function (e) {
    // isTrusted is an unforgeable own property of every event.
    if (e.isTrusted !== true || apply(eventSource, e, []) !== self) return;
    var data = apply(eventData, e, []);
    if (typeof data !== "string" || apply(sliceText, data, [0, replyPrefix.length]) !== replyPrefix) return;
    var rest = apply(sliceText, data, [replyPrefix.length]);
    var colon = apply(indexOfText, rest, [":"]);
    var id = apply(sliceText, rest, [0, colon]);
    var call = pending[id];
    if (colon < 0 || !call) return;
    delete pending[id];
    // The reply: a JSON text, "!" and the error's, or "#" and a large answer's token.
    var mark = apply(sliceText, rest, [colon + 1, colon + 2]);
    if (mark === "#") return handedAnswer(apply(sliceText, rest, [colon + 2]), call);
    var value;
    try {
      value = parse(apply(sliceText, rest, [mark === "!" ? colon + 2 : colon + 1]));
    } catch (failure) {
      return call.reject(fault(unreadable, failure));
    }
    if (mark === "!") call.reject(value);
    else call.resolve(value);
  });

  // The answer extension parses a handed answer in this world, from its bytes.
  function handedAnswer(token, call) {
    if (takeAnswer === null) return call.reject(fault(unreadable, "the answer extension gave this page no take"));
    apply(takeAnswer, undefined, [token, call.resolve, function (why) { call.reject(fault(unreadable, why)); }]);
  }

  var bridge = freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    __deliver: deliver,
  });
  defineProperty(window, "__TESSARY__", { value: bridge, writable: false, configurable: false });
})();
