// Start-up self-check, injected only when the program runs with
// TESSARY_SELF_TEST set, and reporting every step to the program's log:
//   "bridge" (TESSARY_SELF_TEST=1): drives the bridge the way the interface does;
//   "vault": makes a local vault by the wizard's commands and locks it (the
//     lock ends the page, and the page loaded after it checks the vault);
//   "unlock": on the unlock screen the page shows, focuses the master
//     password's field for the keys typed from outside, and waits for the
//     open vault's frame;
//   "export": makes and opens a local vault, asks for the save dialog as
//     the page's export does (the file is chosen from outside) and exports
//     the vault as CSV to the chosen path;
//   "theme": on the unlock screen, opens the vault as typing would, picks
//     the light and then the dark theme on the settings page and, for each,
//     tells where the theme's select is, for its drop-down to be opened and
//     photographed from outside;
//   "focus": on a first start, leads the wizard to its local vault's form,
//     puts the caret in "Senha mestra" for the Tab presses made from outside,
//     and tells whether "Confirme a senha mestra", once Tab reaches it, shows
//     whole and clear of the form's sticky action row.
//   "room": on a first start, leads the wizard to its local vault's form and
//     tells whether the page reaches the window's bottom and the form's
//     sticky row stands whole on its scroller's visible foot; then makes a
//     vault and locks it; on the next load, on the unlock screen, opens
//     "Adicionar cofre", tells where "Só neste computador" is for a click from
//     outside, and tells whether the dialog kept its place and shows its first field whole. After each
//     report it waits for F9, pressed once the screen was photographed.
//   "scan": makes a local vault with one login, its texts made from a seed
//     it reports (scripts/e2e-desktop.sh makes the same texts to look for
//     them in memory), and locks it; on the next load, on the unlock screen,
//     focuses the password field for the keys typed from outside, opens the
//     login and, once F9 is pressed, locks again; the load after that reports
//     the unlock screen.
//   "quick-lock": makes a local vault, its master password made from a seed
//     it reports as "scan" does, and locks it; on the next load, on the
//     unlock screen, focuses the password field for the keys typed from
//     outside and, as soon as the vault's frame shows, locks; the load after
//     that reports the unlock screen.
//   "listing": makes a local vault with more items than one answer of the
//     reply's size holds, shows that the list names them all, and, once F9
//     is pressed, locks; each load after that opens the vault from its
//     unlock screen, shows the list names every item, and locks at F9 again.
// A lock ends the page; each load asks the program how many ran before it.
(function () {
  "use strict";
  var scenario = "@SCENARIO@";
  var masterPassword = "cavalo correto bateria grampo";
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

  // Polls until `find` returns something, for at most `ms`; null when it never did.
  async function waitFor(find, ms) {
    for (var waited = 0; ; waited += 50) {
      var found = find();
      if (found) return found;
      if (waited >= ms) return null;
      await sleep(50);
    }
  }

  function nextFrame() {
    return new Promise(function (resolve) { requestAnimationFrame(function () { resolve(); }); });
  }

  // The element's box once it has held still over three frames (a re-render
  // after a save, a smooth scroll), or the last one read after `ms`.
  async function settledBox(el, ms) {
    var box = el.getBoundingClientRect(), still = 0, started = Date.now();
    while (still < 3 && Date.now() - started < ms) {
      await nextFrame();
      var next = el.getBoundingClientRect();
      var same = next.left === box.left && next.top === box.top && next.width === box.width && next.height === box.height;
      still = same ? still + 1 : 0;
      box = next;
    }
    return box;
  }

  async function openNewVault(bridge, password) {
    var status = await bridge.invoke("app_status", {});
    report("fresh", status.profiles.length === 0 && status.unlockedProfileId === null, status.profiles.length);
    await bridge.invoke("setup_storage", { input: { mode: "sqlite" } });
    await bridge.invoke("setup_create_local_vault", { input: { email: "self-test@exemplo.com", password: password || masterPassword } });
    await bridge.invoke("setup_finish", { input: { autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" } });
  }

  async function exportThroughDialog() {
    var bridge = window.__TESSARY__;
    await openNewVault(bridge);
    var status = await bridge.invoke("app_status", {});
    report("vault-open", status.unlockedProfileId !== null, status.profiles.length);
    var chosen = bridge.invoke("plugin:dialog|save", {
      options: { title: "Exportar cofre", defaultPath: "tessary-export.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
    });
    // scripts/e2e-desktop.sh types the path into the dialog once it reads this.
    report("save-dialog", true);
    var path = await chosen;
    report("save-chosen", typeof path === "string", path);
    if (typeof path !== "string") return report("done", false, "no path chosen");
    var answer = await bridge.invoke("export_vault", { input: { format: "csv", path: path, masterPassword: masterPassword } });
    report("exported", answer.written === 0 && answer.skipped === 0, answer);
    report("done", true);
  }

  // Locks the vault: the program ends this page, so nothing after the lock
  // runs unless the page outlives it.
  async function lockAndEnd(bridge) {
    report("locking", true);
    await bridge.invoke("vault_lock", {});
    await sleep(30000);
    report("page-ended", false, "the page outlived the lock");
  }

  async function makeVault(runs) {
    var bridge = window.__TESSARY__;
    if (runs === 0) {
      await openNewVault(bridge);
      return lockAndEnd(bridge);
    }
    var status = await bridge.invoke("app_status", {});
    report("vault-made", status.profiles.length === 1 && status.unlockedProfileId === null, status.profiles.length);
    report("done", true);
  }

  // The unlock screen's master-password field and its submit button, once
  // the page shows them; null (reported) when it does not.
  async function unlockForm() {
    var screen = await waitFor(function () {
      var unlock = document.querySelector('[data-screen="unlock"]');
      var heading = unlock && unlock.querySelector("h1");
      return heading && heading.textContent.trim() === "Desbloquear o cofre" ? unlock : null;
    }, 20000);
    var shown = document.querySelector("[data-screen]");
    report("unlock-screen", screen !== null, shown ? shown.getAttribute("data-screen") : null);
    if (!screen) return null;
    var field = null;
    screen.querySelectorAll("label").forEach(function (label) {
      if (label.textContent.trim() === "Senha mestra" && label.htmlFor) field = document.getElementById(label.htmlFor);
    });
    var submit = screen.querySelector('form button[type="submit"]');
    if (!field || !submit) {
      report("password-field", false, { field: field !== null, submit: submit !== null });
      return null;
    }
    return { field: field, submit: submit };
  }

  function mainScreen() {
    return waitFor(function () { return document.querySelector('[data-screen="main"]'); }, 45000);
  }

  async function unlockThroughPage() {
    var form = await unlockForm();
    if (!form) return report("done", false, "no password field or submit button");
    var field = form.field;
    // The keys come from outside, through the X server (scripts/e2e-desktop.sh
    // types the password and Enter once it reads "password-field"), so the
    // whole path of a real keyboard into the page is what opens the vault.
    field.focus();
    report("password-field", field.type === "password" && document.activeElement === field, field.type);
    var main = await mainScreen();
    var alert = document.querySelector('[role="alert"]');
    report("unlocked", main !== null && document.querySelector('[data-screen="unlock"]') === null,
      main ? null : alert ? alert.textContent : "still " + ((document.querySelector("[data-screen]") || {}).dataset || {}).screen);
    var status = await window.__TESSARY__.invoke("app_status", {});
    report("status-unlocked", status.unlockedProfileId !== null && status.unlockedProfileId === status.profiles[0].id,
      status.unlockedProfileId !== null);
    report("done", main !== null);
  }

  // The texts looked for in memory, made from `seed`: neither it nor its
  // report holds them.
  function scanTexts(seed) {
    var turned = seed.split("").reverse().join("");
    return {
      master: "Mestra " + turned + " fim",
      name: "Conta-" + turned + "-nome",
      password: "Segredo-" + turned + "-senha",
    };
  }

  function keyPressed(key) {
    return new Promise(function (resolve) {
      document.addEventListener("keydown", function once(e) {
        if (e.key !== key) return;
        document.removeEventListener("keydown", once, true);
        resolve();
      }, true);
    });
  }

  // Run 0 makes a local vault whose master password is made from a seed it
  // reports (scripts/e2e-desktop.sh makes the same texts to look for them in
  // memory), lets `fill` add to it, and locks; run 1 focuses the unlock
  // screen's password field for the keys typed from outside and is true once
  // the vault opens; run 2 reports the unlock screen.
  async function seededUnlock(runs, fill) {
    var bridge = window.__TESSARY__;
    if (runs === 0) {
      var bytes = crypto.getRandomValues(new Uint8Array(6));
      var seed = Array.prototype.map.call(bytes, function (b) { return (b + 256).toString(16).slice(1); }).join("");
      var texts = scanTexts(seed);
      await openNewVault(bridge, texts.master);
      await fill(bridge, texts);
      report("scan-seed", true, seed);
      await lockAndEnd(bridge);
      return false;
    }
    var form = await unlockForm();
    if (!form || runs === 2) {
      report("done", runs === 2 && form !== null, form ? null : "no password field or submit button");
      return false;
    }
    // scripts/e2e-desktop.sh types the master password once it reads this.
    form.field.focus();
    report("password-field", document.activeElement === form.field, form.field.type);
    var opened = (await mainScreen()) !== null;
    if (!opened) report("done", false, "the vault did not open");
    return opened;
  }

  async function scanVault(runs) {
    var bridge = window.__TESSARY__;
    var opened = await seededUnlock(runs, function (bridge, texts) {
      // Notes long enough that the opened login's answer goes to the page apart
      // from the reply (bridge_protocol.h), so the scan covers that way too.
      return bridge.invoke("vault_save", { id: null, input: { folderId: null, relocate: false, data: {
        Type: 1, Name: texts.name, Notes: "Nota longa ".repeat(8000), Favorite: false, Reprompt: 0,
        Login: { Username: "scan", Password: texts.password, Totp: null, Uris: [] }, Fields: [], PasswordHistory: [],
      } } });
    });
    if (!opened) return;
    var row = await waitFor(function () { return document.querySelector('[role="listbox"] [role="option"]'); }, 20000);
    if (!row) return report("done", false, "no item row");
    row.click();
    var shown = await waitFor(function () {
      var name = document.querySelector("h2.ts-detail-name");
      return name && name.textContent.indexOf("Conta-") === 0 ? name : null;
    }, 20000);
    // scripts/e2e-desktop.sh looks in memory, then presses F9 for the lock.
    var pressed = keyPressed("F9");
    report("item-open", shown !== null);
    await pressed;
    await lockAndEnd(bridge);
  }

  // Gives a control a value as typing or picking does, so the page's own
  // handlers see the change.
  function enter(control, value, event) {
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(control), "value").set.call(control, value);
    control.dispatchEvent(new Event(event, { bubbles: true }));
  }

  // The saved theme once it is `theme`, or the last one read after `ms`.
  async function savedTheme(theme, ms) {
    for (var waited = 0; ; waited += 100) {
      var status = await window.__TESSARY__.invoke("app_status", {});
      if (status.settings.theme === theme || waited >= ms) return status.settings.theme;
      await sleep(100);
    }
  }

  async function lockRightAfterUnlock(runs) {
    if (await seededUnlock(runs, function () { return null; })) await lockAndEnd(window.__TESSARY__);
  }

  // Enough that the listing's answer is one the program hands apart from the
  // reply when the answer extension is there (bridge_protocol.h).
  var listingItems = 400;

  // Once the list reads "N itens" for every item made, or null; what an alert says otherwise.
  async function listedEveryItem() {
    var wanted = listingItems + " itens";
    var shown = await waitFor(function () {
      return Array.prototype.some.call(document.querySelectorAll("[data-screen=main] *"), function (el) {
        return el.childElementCount === 0 && el.textContent.trim() === wanted;
      });
    }, 30000);
    var alert = document.querySelector('[role="alert"]');
    return { listed: shown === true, alert: alert ? alert.textContent : null };
  }

  async function listingVault(runs) {
    var bridge = window.__TESSARY__;
    if (runs === 0) {
      await openNewVault(bridge);
      for (var i = 0; i < listingItems; i++) {
        await bridge.invoke("vault_save", { id: null, input: { folderId: null, relocate: false, data: {
          Type: 1, Name: "Conta de listagem número " + (1000 + i), Notes: null, Favorite: false, Reprompt: 0,
          Login: { Username: "usuario" + i + "@exemplo.com", Password: "x", Totp: null, Uris: [] },
          Fields: [], PasswordHistory: [],
        } } });
      }
      var listing = await bridge.invoke("vault_list", {});
      report("items-made", listing.items.length === listingItems, listing.items.length);
      return lockAndEnd(bridge);
    }
    var form = await unlockForm();
    if (!form) return report("done", false, "no password field or submit button");
    enter(form.field, masterPassword, "input");
    form.submit.click();
    if (!(await mainScreen())) return report("done", false, "the vault did not open");
    var seen = await listedEveryItem();
    // scripts/e2e-desktop.sh reads this, changes the answer extension or not, and presses F9.
    var pressed = keyPressed("F9");
    report("listed-" + runs, seen.listed && seen.alert === null, seen);
    await pressed;
    await lockAndEnd(bridge);
  }

  async function themeSelects() {
    var form = await unlockForm();
    if (!form) return report("done", false, "no password field or submit button");
    enter(form.field, masterPassword, "input");
    form.submit.click();
    var main = await mainScreen();
    report("unlocked", main !== null);
    if (!main) return report("done", false, "the vault did not open");
    var entry = await waitFor(function () {
      var nav = document.querySelector('nav[aria-label="Principal"]');
      return Array.prototype.find.call(nav ? nav.querySelectorAll("button") : [], function (b) {
        return b.textContent.trim() === "Configurações";
      });
    }, 10000);
    if (!entry) return report("done", false, "no settings entry");
    entry.click();
    var select = await waitFor(function () { return document.querySelector('select[aria-label="Tema"]'); }, 10000);
    if (!select) return report("done", false, "no theme select");
    // Light first, then dark, each photographed from outside: the drop-down
    // changes with the page's theme, not only looks dark.
    var themes = ["light", "dark"];
    for (var i = 0; i < themes.length; i++) {
      var theme = themes[i];
      enter(select, theme, "change");
      var shown = await waitFor(function () { return document.documentElement.classList.contains("dark") === (theme === "dark"); }, 10000);
      // The page may already look like the theme picked (light over a light
      // desktop) before its save has answered: wait for the saved setting too.
      var saved = await savedTheme(theme, 10000);
      report("theme-" + theme, shown === true && saved === theme, saved);
      select.scrollIntoView({ block: "center" });
      var box = await settledBox(select, 5000);
      // scripts/e2e-desktop.sh clicks here (the page's pixels from the window's
      // top left, under the shell's title area if it draws one) once it reads
      // this, and presses F9 once the drop-down is photographed and closed.
      var pressed = keyPressed("F9");
      report("theme-select", box.width > 0, {
        theme: theme,
        x: Math.round(box.left + box.width / 2),
        y: Math.round(box.top + box.height / 2),
        width: window.innerWidth,
        height: window.innerHeight,
      });
      if (i + 1 < themes.length) await pressed;
    }
    report("done", true);
  }

  function buttonNamed(text) {
    return Array.prototype.find.call(document.querySelectorAll("button"), function (b) {
      return b.textContent.trim().indexOf(text) === 0 && !b.disabled;
    });
  }

  function fieldLabelled(text) {
    var found = null;
    document.querySelectorAll("label").forEach(function (label) {
      if (label.textContent.trim() === text && label.htmlFor) found = document.getElementById(label.htmlFor);
    });
    return found;
  }

  async function press(text) {
    var button = await waitFor(function () { return buttonNamed(text); }, 20000);
    if (button) button.click();
    return button !== null;
  }

  // Where the field shows against the window and the sticky action row lying over its scroller.
  function clearance(field) {
    var box = field.getBoundingClientRect();
    var row = field.closest("form").querySelector(".ts-form-actions");
    var rowTop = row ? row.getBoundingClientRect().top : window.innerHeight;
    return {
      top: Math.round(box.top),
      bottom: Math.round(box.bottom),
      rowTop: Math.round(rowTop),
      height: window.innerHeight,
      clear: box.top >= 0 && box.bottom <= Math.min(rowTop, window.innerHeight),
    };
  }

  async function focusByTab() {
    for (var step of ["Começar", "Neste computador", "Continuar", "Só neste computador"]) {
      if (!(await press(step))) return report("done", false, "no button " + step);
    }
    var first = await waitFor(function () { return fieldLabelled("Senha mestra"); }, 20000);
    var target = fieldLabelled("Confirme a senha mestra");
    if (!first || !target) return report("done", false, "no password fields");
    var before = clearance(target);
    var reached = new Promise(function (resolve) {
      target.addEventListener("focus", function () { resolve(); }, { once: true });
    });
    document.addEventListener("focusin", function (e) {
      report("focus-stop", true, { target: e.target === target, name: e.target.getAttribute("aria-label") || e.target.id || e.target.tagName });
    });
    first.focus();
    // scripts/e2e-desktop.sh presses Tab through the X server once it reads this.
    report("focus-start", document.activeElement === first, { below: !before.clear, target: before });
    await reached;
    await settledBox(target, 3000);
    var seen = clearance(target);
    report("focus-clear", seen.clear, seen);
    report("done", seen.clear);
  }

  // The page's columns against the window's bottom, and the sticky row of `form` against its scroller's visible foot.
  function roomOf(form) {
    var foot = window.innerHeight;
    var short = [];
    document.querySelectorAll(".ts-wizard-progress, .ts-wizard-body, .ts-app").forEach(function (el) {
      var bottom = Math.round(el.getBoundingClientRect().bottom);
      if (Math.abs(bottom - foot) > 1 || parseFloat(getComputedStyle(el).paddingBottom) >= 48 && !el.matches(".ts-wizard-body"))
        short.push(el.className + " ends at " + bottom);
    });
    var row = form.querySelector(".ts-form-actions");
    var scroller = row;
    while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
    var view = scroller.getBoundingClientRect(), box = row.getBoundingClientRect();
    var whole = Array.prototype.every.call(row.querySelectorAll("button"), function (b) {
      var r = b.getBoundingClientRect();
      return r.top >= view.top - 0.5 && r.bottom <= view.bottom + 0.5;
    });
    var stuck = scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1;
    return {
      height: foot,
      short: short,
      rowBottom: Math.round(box.bottom),
      viewBottom: Math.round(view.bottom),
      ok: short.length === 0 && whole && (!stuck || Math.abs(box.bottom - view.bottom) <= 1),
    };
  }

  async function roomChecks(runs) {
    var bridge = window.__TESSARY__;
    if (runs === 0) {
      for (var step of ["Começar", "Neste computador", "Continuar", "Só neste computador"]) {
        if (!(await press(step))) return report("done", false, "no button " + step);
      }
      var create = await waitFor(function () { return buttonNamed("Criar cofre"); }, 20000);
      if (!create) return report("done", false, "no Criar cofre");
      await settledBox(create, 3000);
      var wizard = roomOf(create.closest("form"));
      var photographed = keyPressed("F9");
      report("room-wizard", wizard.ok, wizard);
      await photographed;
      await openNewVault(bridge);
      return lockAndEnd(bridge);
    }
    if (!(await press("Adicionar outro cofre"))) return report("done", false, "no Adicionar outro cofre");
    var dialog = await waitFor(function () { return document.querySelector('[role="dialog"]'); }, 20000);
    var local = await waitFor(function () { return buttonNamed("Só neste computador"); }, 20000);
    if (!dialog || !local) return report("done", false, "no Adicionar cofre");
    var top = (await settledBox(dialog, 3000)).top;
    var card = local.getBoundingClientRect();
    // scripts/e2e-desktop.sh clicks the card here, as a user would.
    report("room-card", true, { x: Math.round(card.left + card.width / 2), y: Math.round(card.top + card.height / 2), height: window.innerHeight });
    var email = await waitFor(function () { return fieldLabelled("E-mail"); }, 30000);
    if (!email) return report("done", false, "no e-mail field");
    var box = await settledBox(email, 3000);
    var moved = (await settledBox(dialog, 3000)).top - top;
    var body = email.closest(".ts-dialog-body").getBoundingClientRect();
    var rowTop = email.closest("form").querySelector(".ts-form-actions").getBoundingClientRect().top;
    var seen = box.top >= body.top - 0.5 && box.bottom <= Math.min(body.bottom, rowTop) + 0.5;
    var shown = keyPressed("F9");
    report("room-dialog", seen && Math.abs(moved) <= 0.5, { moved: Math.round(moved), field: [Math.round(box.top), Math.round(box.bottom)], rowTop: Math.round(rowTop) });
    await shown;
    report("done", seen && Math.abs(moved) <= 0.5);
  }

  async function run(runs) {
    if (scenario === "room") return roomChecks(runs);
    if (scenario === "focus") return focusByTab();
    if (scenario === "vault") return makeVault(runs);
    if (scenario === "scan") return scanVault(runs);
    if (scenario === "quick-lock") return lockRightAfterUnlock(runs);
    if (scenario === "listing") return listingVault(runs);
    if (scenario === "theme") return themeSelects();
    if (scenario === "unlock") return unlockThroughPage();
    if (scenario === "export") return exportThroughDialog();
    var bridge = window.__TESSARY__;
    report("bridge", typeof bridge === "object" && Object.isFrozen(bridge));
    // The global shortcut's press reaches the page as "focus-search".
    var searchHandler = bridge.transformCallback(function (e) { report("focus-search", e.payload === null, e.payload); });
    await bridge.invoke("plugin:event|listen", { event: "focus-search", target: { kind: "any" }, handler: searchHandler });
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
    var missing = await rejection(bridge.invoke("Vault_list", {}));
    report("not-found", missing === "Command Vault_list not found", missing);
    // A long answer comes back whole, its letters outside ASCII and the basic plane intact.
    var longName = "ção🔐".repeat(20000);
    var longMissing = await rejection(bridge.invoke(longName, {}));
    report("long-answer", longMissing === "Command " + longName + " not found",
      typeof longMissing === "string" ? longMissing.length : typeof longMissing);
    var status = await bridge.invoke("app_status", {});
    report("app-status", typeof status === "object" && status !== null && status.version === "1.0.4", status && status.version);
    var badArgs = await rejection(bridge.invoke("plugin:event|listen", { target: { kind: "any" }, handler: 1 }));
    report("bad-args", typeof badArgs === "string" && badArgs.indexOf("invalid args `event`") === 0, badArgs);

    // The page cannot reach the channel, and a made-up window message is not
    // taken for a call.
    var direct = window.webkit.messageHandlers.tessary;
    var forgedId = 900002;
    var forgedAnswered = false;
    window.addEventListener("message", function (e) {
      if (typeof e.data === "string" && e.data.indexOf("tessary-reply:" + forgedId + ":") === 0) forgedAnswered = true;
    });
    window.dispatchEvent(new MessageEvent("message", {
      data: "tessary-call:" + JSON.stringify({ id: forgedId, cmd: "plugin:event|unlisten", args: { event: "x", eventId: 1 } }),
      source: window,
    }));
    await sleep(800);
    report("forged", direct === undefined && !forgedAnswered, { channel: direct !== undefined, answered: forgedAnswered });

    // A page script that replaces JSON or Promise sees nothing of the bridge's messages.
    var seen = [];
    var realStringify = JSON.stringify, realParse = JSON.parse, RealPromise = window.Promise;
    var stillWorks;
    JSON.stringify = function (v) { seen.push(v); return realStringify.apply(JSON, arguments); };
    JSON.parse = function (t) { seen.push(t); return realParse.apply(JSON, arguments); };
    window.Promise = function () { throw new Error("Promise replaced"); };
    try {
      stillWorks = await rejection(bridge.invoke("plugin:event|unlisten", { event: "tessary-self-test", eventId: 999 }));
    } finally {
      JSON.stringify = realStringify;
      JSON.parse = realParse;
      window.Promise = RealPromise;
    }
    var leaked = seen.some(function (v) {
      return (v !== null && typeof v === "object" && Object.prototype.hasOwnProperty.call(v, "token")) ||
        (typeof v === "string" && v.indexOf("token") >= 0);
    });
    report("globals-replaced", !leaked && stillWorks && stillWorks.resolved === null, { leaked: leaked, seen: seen.length });

    // Subframes of this origin (a same-origin page, a srcdoc document) cannot call.
    async function probeFrame(name, setup) {
      var frame = document.createElement("iframe");
      frame.name = name;
      setup(frame);
      document.body.appendChild(frame);
      var done = false;
      for (var i = 0; i < 100 && !done; i++) {
        await sleep(50);
        try { done = frame.contentWindow.__tessaryProbeDone === true; } catch (failure) { done = false; }
      }
      frame.remove();
      return done;
    }
    var sameOrigin = await probeFrame("same-origin", function (f) { f.src = "index.html?frame"; });
    // The navigation policy refuses a srcdoc document outright (logged as
    // "about:"), so its probe never runs; when it does run, it reports itself.
    var srcdoc = await probeFrame("srcdoc", function (f) { f.srcdoc = "<p>probe</p>"; });
    report("frames-probed", sameOrigin, { sameOrigin: sameOrigin, srcdocLoaded: srcdoc });

    // The window never leaves the embedded interface.
    var opened = window.open("https://example.invalid/", "_blank");
    report("no-new-window", opened === null, opened === null ? null : "opened");
    window.location.href = "file:///etc/hostname";
    await sleep(700);
    report("navigation-refused", window.location.protocol === "tessary-app:" &&
      document.querySelector('[data-started="true"]') !== null, window.location.href);

    // These reach the program's navigation policy, which refuses and logs each:
    // a link a script clicks is no user's click, so none reaches the opener.
    async function staysHere() {
      await sleep(700);
      return window.location.protocol === "tessary-app:" && document.querySelector('[data-started="true"]') !== null;
    }
    function clickLink(href) {
      var a = document.createElement("a");
      a.href = href;
      document.body.appendChild(a);
      a.click();
      a.remove();
    }
    clickLink("https://click.example.invalid/caminho-secreto?token=segredo");
    report("click-https", await staysHere());
    clickLink("mailto:self-test@example.invalid?body=segredo");
    report("click-mailto", await staysHere());
    var form = document.createElement("form");
    form.method = "post";
    form.action = "https://form.example.invalid/caminho-secreto";
    var field = document.createElement("input");
    field.type = "hidden";
    field.name = "segredo";
    field.value = "segredo";
    form.appendChild(field);
    document.body.appendChild(form);
    form.submit();
    report("form-post", await staysHere());
    form.remove();
    window.location.href = "https://nav.example.invalid/caminho-secreto#segredo";
    report("navigate-https", await staysHere());
    report("done", true);
  }

  port.postMessage(JSON.stringify({ step: "start", ok: true, value: null }))
    .then(function (runs) { return run(runs); })
    .catch(function (e) { report("error", false, String(e && e.message ? e.message : e)); });
})();
