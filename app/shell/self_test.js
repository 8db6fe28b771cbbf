// Start-up self-check, injected only when the program runs with
// TESSARY_SELF_TEST=1: drives the bridge the way the interface does and
// reports every step to the program's log.
(function () {
  "use strict";
  var port = window.webkit.messageHandlers.tessarySelfTest;
  function report(step, ok, value) {
    port.postMessage(JSON.stringify({ step: step, ok: ok === true, value: value === undefined ? null : value }));
  }
  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }
  function rejection(promise) {
    return promise.then(function (v) { return { resolved: v }; }, function (e) { return e; });
  }

  async function run() {
    var bridge = window.__TESSARY__;
    report("bridge", typeof bridge === "object" && Object.isFrozen(bridge));
    for (var i = 0; i < 100 && !document.querySelector('[data-started="true"]'); i++) await sleep(50);
    report("mounted", document.querySelector('[data-started="true"]') !== null, document.title);

    var violation = new Promise(function (resolve) {
      document.addEventListener("securitypolicyviolation", function (e) { resolve(e.effectiveDirective); });
    });
    var img = new Image();
    img.src = "https://example.invalid/blocked.png";
    var directive = await Promise.race([violation, sleep(3000).then(function () { return null; })]);
    report("csp", directive === "img-src", directive);

    var received;
    var arrived = new Promise(function (resolve) { received = resolve; });
    var handler = bridge.transformCallback(function (e) { received(e); });
    var eventId = await bridge.invoke("plugin:event|listen", { event: "tessary-self-test", target: { kind: "any" }, handler: handler });
    report("listen", typeof eventId === "number", eventId);
    report("emit-request", true, eventId);
    var event = await Promise.race([arrived, sleep(5000).then(function () { return null; })]);
    report("event", event !== null && event.event === "tessary-self-test" && event.payload && event.payload.ping === 1, event);
    var unlistened = await bridge.invoke("plugin:event|unlisten", { event: "tessary-self-test", eventId: eventId });
    bridge.unregisterCallback(handler);
    report("unlisten", unlistened === null, unlistened);

    var refused = await rejection(bridge.invoke("plugin:clipboard-manager|write_text", { text: "x" }));
    report("refused", refused === "Command plugin:clipboard-manager|write_text not allowed by ACL", refused);
    var missing = await rejection(bridge.invoke("vault_list", {}));
    report("not-found", missing === "Command vault_list not found", missing);
    var badArgs = await rejection(bridge.invoke("plugin:event|listen", { target: { kind: "any" }, handler: 1 }));
    report("bad-args", typeof badArgs === "string" && badArgs.indexOf("invalid args `event`") === 0, badArgs);

    // A message without this page's token is refused whatever it asks for.
    var forged = JSON.parse(await window.webkit.messageHandlers.tessary.postMessage(
      JSON.stringify({ token: "forged", cmd: "vault_list", args: {} })));
    report("forged", forged.ok === false && forged.error === "Command vault_list not allowed by ACL", forged);

    // The window never leaves the embedded interface.
    var opened = window.open("https://example.invalid/", "_blank");
    report("no-new-window", opened === null, opened === null ? null : "opened");
    window.location.href = "file:///etc/hostname";
    await sleep(700);
    report("navigation-refused", window.location.protocol === "tessary-app:" &&
      document.querySelector('[data-started="true"]') !== null, window.location.href);
    report("done", true);
  }

  run().catch(function (e) { report("error", false, String(e && e.message ? e.message : e)); });
})();
