// The browser harness: starts the test host (the real command table behind a
// loopback server) on a fresh temporary data folder, drives Debian's Chromium
// through playwright-core, and gives each scenario a page whose bridge is the
// shell's own bridge.js over the host's transport.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { randomBytes } from "node:crypto";
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
const shellBridge = join(repoRoot, "app/shell/bridge.js");
const hostWorld = join(repoRoot, "tests/ui_host/host_world.js");

// The axe-core that @axe-core/playwright itself depends on, run without the builder.
const require = createRequire(import.meta.url);
const axeSource = readFileSync(createRequire(require.resolve("@axe-core/playwright")).resolve("axe-core/axe.min.js"), "utf8");

export const outputDir = process.env.TESSARY_E2E_OUT ?? join(repoRoot, "build/e2e-output");
/** The two window sizes a screen is judged at, the smaller first: a fault shows where room is scarcest (a 1280×720 desktop less its panel and title bar, and a roomy one). */
export const judgedSizes = Object.freeze([
  { width: 1280, height: 648 },
  { width: 1360, height: 860 },
]);

/** Starts the host; resolves once it printed its address. */
export async function startHost({ binary, accountDouble = false } = {}) {
  const exe = binary ?? process.env.TESSARY_UI_HOST ?? join(repoRoot, "build/tests/ui_host/tessary_ui_host");
  const token = randomBytes(32).toString("hex");
  const dataDir = mkdtempSync(join(tmpdir(), "tessary-e2e-"));
  // The host's own configuration folder: "Iniciar com o sistema" writes its
  // XDG autostart entry there, never into the user's.
  const configHome = mkdtempSync(join(tmpdir(), "tessary-e2e-config-"));
  const args = ["--data-dir", dataDir, ...(accountDouble ? ["--account-double"] : [])];
  const child = spawn(exe, args, {
    env: { ...process.env, TESSARY_HOST_TOKEN: token, XDG_CONFIG_HOME: configHome },
    stdio: ["pipe", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const lines = createInterface({ input: child.stdout });
  const found = {};
  await new Promise((resolveStart, rejectStart) => {
    const timer = setTimeout(() => rejectStart(new Error(`the host did not start in time: ${stderr}`)), 20_000);
    child.once("exit", (code) => {
      clearTimeout(timer);
      rejectStart(new Error(`the host ended with ${code}: ${stderr}`));
    });
    lines.on("line", (line) => {
      const m = /^(tessary-test-host|account-server): (\S+)$/.exec(line);
      if (m) found[m[1]] = m[2];
      if (found["tessary-test-host"] && (!accountDouble || found["account-server"])) {
        clearTimeout(timer);
        resolveStart();
      }
    });
  });
  const url = found["tessary-test-host"];
  return {
    url,
    dataDir,
    configHome,
    origin: new URL(url).origin,
    port: Number(new URL(url).port),
    token,
    accountServer: found["account-server"],
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once("exit", r));
        child.stdin.end();
        await ended;
      }
      rmSync(dataDir, { recursive: true, force: true });
      rmSync(configHome, { recursive: true, force: true });
    },
  };
}

/**
 * The PostgreSQL test cluster as the native tests take it (TESSARY_TEST_PG_*,
 * set by scripts/test.sh); null when no cluster runs, and a scenario that
 * needs one then skips itself.
 */
export function pgEnv() {
  const read = (name) => process.env[`TESSARY_TEST_PG_${name}`] ?? "";
  const env = {
    adminUrl: read("ADMIN_URL"),
    user1Url: read("USER1_URL"),
    user2Url: read("USER2_URL"),
    host: read("HOST"),
    port: read("PORT"),
    ca: read("CA"),
    database: read("DATABASE"),
  };
  return env.adminUrl ? env : null;
}

/**
 * Debian's Chromium. `fakeCamera`: a Y4M video file the browser plays as its
 * only camera, with camera access granted without asking.
 */
export async function launchBrowser({ fakeCamera } = {}) {
  const camera = fakeCamera
    ? ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-video-capture=${fakeCamera}`]
    : [];
  return chromium.launch({
    executablePath: process.env.TESSARY_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    // Root in CI has no user namespaces for the sandbox.
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", ...camera],
  });
}

/**
 * A page of the host with the shell's bridge injected the way the desktop
 * program injects it: the transport first, then bridge.js unchanged.
 * Collects console errors and page errors (a refused policy shows there).
 */
export async function openPage(browser, host, { colorScheme = "light" } = {}) {
  const context = await browser.newContext({ viewport: { width: 1360, height: 860 }, colorScheme });
  let transport = readFileSync(hostWorld, "utf8");
  for (const [marker, value] of [
    ["@TOKEN@", host.token],
    ["@ORIGIN@", host.origin],
  ]) {
    const parts = transport.split(marker);
    if (parts.length !== 2) throw new Error(`the host transport must hold ${marker} exactly once`);
    transport = parts.join(value);
  }
  await context.addInitScript({ content: transport });
  await context.addInitScript({ path: shellBridge });
  await context.addInitScript({ content: `(${recordToasts})()` });
  // No request of the page is intercepted (a route would send each one, every
  // call too, through this process): the host answers the icon Chromium asks for.
  const page = await context.newPage();
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  return { context, page, problems };
}

/**
 * Runs in the page: keeps the text of every toast ever shown, so a scenario
 * can check what the user was told even after a later toast covered it or
 * it closed itself.
 */
function recordToasts() {
  const shown = [];
  const seen = new WeakMap();
  Object.defineProperty(window, "__toastsShown", { value: shown });
  const take = () => {
    for (const toast of document.querySelectorAll(".ts-toast")) {
      const text = (toast.textContent ?? "").trim();
      if (text && seen.get(toast) !== text) {
        seen.set(toast, text);
        shown.push(text);
      }
    }
  };
  new MutationObserver(take).observe(document, { childList: true, subtree: true, characterData: true });
}

/** The texts of the toasts the page has shown, oldest first. */
export const toastsShown = (page) => page.evaluate(() => [...(window.__toastsShown ?? [])]);

/**
 * Waits until no toast is left on the page: one fading out would be caught
 * by a contrast check at part opacity. A toast held by the pointer resting
 * on it stays; the check then sees it whole.
 */
export async function toastsGone(page) {
  await page.waitForFunction(() => !document.querySelector(".ts-toast"), null, { timeout: 15_000 }).catch(() => {});
}

/**
 * Checks that the page told the user `text` in a toast (`exact`: the whole
 * text, else a part of it), at any time since the page loaded. Never fails
 * because a later toast covers it: call it after waiting for the state the
 * action leads to.
 */
export async function expectToldInToast(page, text, { exact = false } = {}) {
  await until(`the toast ${text}`, async () => (await toastsShown(page)).some((shown) => (exact ? shown === text : shown.includes(text))));
}

export async function screenshot(page, name) {
  mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: join(outputDir, `${name}.png`), fullPage: true });
}

/** Serious and critical accessibility violations of the page as it stands. */
export async function accessibilityViolations(page) {
  // axe is put into each document once and run there: the builder injected its
  // 580 KB anew and opened a blank page per check to merge cross-origin frames
  // (the interface has none), seconds a check on two cores.
  for (const frame of page.frames()) {
    if (!(await frame.evaluate(() => typeof window.axe === "object"))) await frame.evaluate(axeSource);
  }
  // A toast that comes, stacks or goes while axe reads the colours is seen half
  // faded: such a reading is taken again once the page is still.
  let result;
  for (let attempt = 0; attempt < 4; attempt += 1) {
    await settledAnimations(page);
    const before = await page.evaluate(toastStates);
    result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
    const moved = !(await page.evaluate(coloursStill)) || (await page.evaluate(toastStates)) !== before;
    if (!moved) break;
  }
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.help} (${v.nodes.length}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")})`);
}

// Each toast on the page and where it stands in the stack, as one text.
function toastStates() {
  return [...document.querySelectorAll(".ts-toast")]
    .map((t) => [t.getBoundingClientRect().top, getComputedStyle(t).opacity, t.textContent].join("|"))
    .join("\n");
}

// Whether no transition that changes what colour the page shows is running.
function coloursStill() {
  return !document
    .getAnimations()
    .some(
      (a) =>
        a instanceof CSSTransition && a.playState === "running" && /color|^background|shadow$|^fill$|^stroke$|^opacity$/.test(a.transitionProperty),
    );
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// JSON text with object keys sorted, so member order does not count.
function canonical(value) {
  return JSON.stringify(value, (_, v) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, v[k]]),
        )
      : v,
  );
}

export function assertEqual(actual, expected, message) {
  const a = canonical(actual);
  const e = canonical(expected);
  if (a !== e) throw new Error(`${message}: got ${a}, expected ${e}`);
}

/**
 * Photographs the screen as it stands in the light and the dark theme and
 * fails on any serious or critical accessibility violation in either; the
 * page is left in the light theme.
 */
export async function captureScreen(page, name) {
  const found = [];
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
    await settledAnimations(page);
    await screenshot(page, `${name}-${scheme}`);
    for (const v of await accessibilityViolations(page)) found.push(`${scheme}: ${v}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
  assertEqual(found, [], `accessibility of ${name}`);
}

/**
 * Waits until the colour transitions of the theme switch and the fades of
 * toasts coming or going have ended, so the picture and the contrast check see
 * the final colours; other motion (a countdown ring, a spinner) goes on and
 * does not count.
 */
export async function settledAnimations(page) {
  await page.waitForFunction(coloursStill);
}

/** Waits until the locator shows, naming what was awaited when it does not. */
export async function expectVisible(locator, what, timeout = 15_000) {
  try {
    await locator.waitFor({ state: "visible", timeout });
  } catch {
    // The screen as it stood, to see what showed instead.
    await screenshot(locator.page(), `failed-${what.replace(/[^a-z0-9]+/gi, "-")}`).catch(() => {});
    throw new Error(`not shown: ${what}`);
  }
}

/** A test-only command of the host, called through the page's bridge. */
export function hostCall(page, command, args = {}) {
  return page.evaluate(([c, a]) => window.__TESSARY__.invoke(c, a), [command, args]);
}

/** The fake clipboard's text (null when nothing was copied). */
export const clipboard = (page) => hostCall(page, "test_clipboard_read");

/** Queues the answer of the next native open or save dialog (a path, or null for a cancel). */
export const queueDialog = (page, kind, answer) => hostCall(page, "test_queue_dialog", { kind, answer });

/**
 * Makes a local vault on the host by the commands the wizard sends, without
 * walking the wizard; the vault is left open (the page shows the main frame
 * after a reload).
 */
export async function createVaultByCommands(page, { email = "ana@exemplo.com", password = "cavalo correto bateria grampo" } = {}) {
  await hostCall(page, "setup_storage", { input: { mode: "sqlite" } });
  await hostCall(page, "setup_create_local_vault", { input: { email, password } });
  await hostCall(page, "setup_finish", { input: { autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" } });
}

/** Waits for the open vault's main frame: the lock button and the empty detail pane. */
/** Waits for the open vault's main frame. */
export async function expectMainFrame(page, what = "the main frame", timeout = 15_000) {
  await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), what, timeout);
}

/** Waits for the main frame with no item chosen: the content area asks for one. */
export async function expectVaultContent(page) {
  await expectMainFrame(page);
  await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the vault's content area");
}

/**
 * Starts a test host (`hostOptions` as startHost takes them) and opens a page
 * on it. `story` receives the host, context, page and console problems, for
 * closeStory to end; answers the page with its context and problems.
 */
export async function openStory(browser, story, hostOptions = {}) {
  story.host = await startHost(hostOptions);
  const opened = await openPage(browser, story.host);
  Object.assign(story, opened);
  await opened.page.goto(story.host.url);
  return opened;
}

/**
 * Makes a vault by the wizard's commands (`make`, a local one by default) and
 * reloads the page onto it; answers what `make` answered.
 */
export async function openVault(page, make = createVaultByCommands) {
  const made = await make(page);
  await page.reload();
  await expectMainFrame(page);
  return made;
}

/**
 * Opens a story (see openStory) on a local vault made by commands (`vault` as
 * createVaultByCommands takes it) and waits for its content area.
 */
export async function openLocalVault(browser, story, vault = {}) {
  const { page } = await openStory(browser, story);
  await openVault(page, (opened) => createVaultByCommands(opened, vault));
  await expectVaultContent(page);
  return page;
}

/** Ends what openStory (or openLocalVault) started, and empties the story for the next run. */
export async function closeStory(story) {
  await story.context?.close();
  await story.host?.stop();
  Object.assign(story, { host: null, context: null, page: null, problems: [] });
}

/** Polls `check` until it answers something truthy; fails naming `what` after 15 s. */
export async function until(what, check, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = await check();
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`never came: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The account-server double, as the scenarios script it.
export const tokenPath = "/identity/connect/token";
export const emptySync = { Profile: { Organizations: [] }, Folders: [], Collections: [], Ciphers: [], Policies: [] };

/** Scripts the double's answer to one method and path (standing, or for the next request only). */
export const accountReply = (page, method, path, status, body, once = false) =>
  hostCall(page, "test_account_reply", { method, path, status, body, once });

/** Requests the double received for one method and path, in arrival order. */
export const accountRequests = (page, method, path) => hostCall(page, "test_account_requests", { method, path });

/** The token answer of a signed-in account holding the keys the host made for it. */
export const signedIn = (keys, access) => ({
  access_token: access,
  expires_in: 3600,
  refresh_token: `rt-${access}`,
  tenant_slug: "acme",
  ...keys,
});

/** A request body as the server would keep it: member names in PascalCase. */
export const pascal = (value) =>
  Array.isArray(value)
    ? value.map(pascal)
    : value && typeof value === "object"
      ? Object.fromEntries(Object.entries(value).map(([k, v]) => [k[0].toUpperCase() + k.slice(1), pascal(v)]))
      : value;

/** A secure note's plain data, as the item commands take it. */
export const secureNote = (name) => ({
  Type: 2,
  Name: name,
  Notes: null,
  Favorite: false,
  Reprompt: 0,
  SecureNote: { Type: 0 },
  Fields: [],
  PasswordHistory: [],
});

/** Whether a response is the host's answer to a call of `command` from the page. */
const isCallAnswer = (response, command) => {
  if (!response.url().endsWith("/call")) return false;
  try {
    return response.request().postDataJSON()?.cmd === command;
  } catch {
    return false;
  }
};

/**
 * Waits for the host's answer to the next call of `command` that `act`
 * makes the page send: the command has ended, whatever the page shows of it.
 */
export async function awaitCallAnswer(page, command, act, timeout = 30_000) {
  const answered = page.waitForResponse((response) => isCallAnswer(response, command), { timeout });
  await act();
  await answered;
}

/**
 * Runs `act`, which locks an open vault, and waits until the page the lock
 * ended has loaded afresh, as the program loads it after every lock: what a
 * scenario reads next is the new page's.
 */
export async function awaitPageReload(page, act, timeout = 30_000) {
  const loaded = page.waitForEvent("load", { timeout });
  await act();
  await loaded;
}

/**
 * Calls a host command whose lock ends the page (a lock, another vault
 * opened over the open one): its answer reaches no page, as in the program.
 * Resolves once the page has loaded afresh.
 */
export async function hostCallEndingPage(page, command, args = {}) {
  await awaitPageReload(page, () => {
    // The call's page is gone before it answers; its evaluation ends with it.
    hostCall(page, command, args).catch(() => undefined);
  });
}

/**
 * "Sincronizar agora" from the account menu of the sidebar; returns once the
 * host has answered that sync, so the double's answers can be scripted anew
 * without a sync still running against them.
 */
export async function syncNowFromMenu(page) {
  await page.getByRole("button", { name: /^Menu da conta de / }).click();
  await awaitCallAnswer(page, "sync_now", () => page.getByRole("menuitem", { name: "Sincronizar agora" }).click());
}

/**
 * Makes an account vault on the host by the commands the wizard sends,
 * signed in against the double with keys the host makes for the account; the
 * vault is left open (the page shows the main frame after a reload).
 * Answers the keys, for later sign-ins.
 */
export async function createAccountVaultByCommands(page, { email = "ana@exemplo.com", password = "cavalo correto bateria grampo" } = {}) {
  const keys = await hostCall(page, "test_account_keys", { email, password, iterations: 100000 });
  await accountReply(page, "POST", "/api/accounts/prelogin", 200, { Kdf: 0, KdfIterations: 100000 });
  await accountReply(page, "GET", "/api/sync", 200, emptySync);
  await accountReply(page, "POST", tokenPath, 200, signedIn(keys, "at-1"));
  await hostCall(page, "setup_storage", { input: { mode: "sqlite" } });
  await hostCall(page, "setup_login", { input: { email, password, purpose: "sync" } });
  await hostCall(page, "setup_create_account_vault");
  await hostCall(page, "setup_finish", { input: { autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" } });
  return keys;
}

/**
 * The double's side of an account vault's items: what the server holds,
 * listed by every sync, so items made by earlier conflicts stay on it.
 */
export function accountServerItems() {
  return { items: [], serial: 0 };
}

async function listOnServer(page, server, item) {
  server.items = [...server.items.filter((i) => i.Id !== item.Id), item];
  await accountReply(page, "GET", "/api/sync", 200, { ...emptySync, Ciphers: server.items });
}

const listed = async (page, id, state) => (await hostCall(page, "vault_list")).items.some((i) => i.id === id && i.syncState === state);

/**
 * A conflict made the way it happens: a note is made here and reaches the
 * server, is changed here to `changed`, and the server refuses the update
 * because it changed there too. Syncs through the page's account menu.
 * Answers the item's id (the server's).
 */
export async function makeConflict(page, server, { name, changed }) {
  server.serial += 1;
  const serial = String(server.serial).padStart(12, "0");
  const serverId = `5b0e7a52-3c1d-4f6e-9a8b-${serial}`;
  const saved = await hostCall(page, "vault_save", { id: null, input: { data: secureNote(name), folderId: null, relocate: false } });

  // The first push reaches a server that takes nothing; the item waits.
  const before = (await accountRequests(page, "POST", "/api/ciphers")).length;
  await accountReply(page, "POST", "/api/ciphers", 503, { message: "indisponível" });
  await syncNowFromMenu(page);
  const posted = await until("the first push", async () => {
    const sent = await accountRequests(page, "POST", "/api/ciphers");
    return sent.length > before ? sent.at(-1) : null;
  });
  // The server keeps what was sent, under its own id and revision.
  const serverItem = { ...pascal(posted.body), Id: serverId, RevisionDate: "2026-01-02T03:04:05.000Z", Edit: true };
  await accountReply(page, "POST", "/api/ciphers", 200, serverItem);
  await listOnServer(page, server, serverItem);
  await syncNowFromMenu(page);
  await until("the item synced under the server's id", () => listed(page, serverId, "synced"));
  assert(saved.id !== serverId, "the item had the server's id before its push");

  // Changed here; the server has changed it too and refuses the update.
  await hostCall(page, "vault_save", { id: serverId, input: { data: secureNote(changed), folderId: null, relocate: false } });
  await accountReply(page, "PUT", `/api/ciphers/${serverId}`, 409, { error: "CIPHER_CONFLICT" });
  await syncNowFromMenu(page);
  await until("the conflict", () => listed(page, serverId, "conflict"));
  return serverId;
}

/**
 * The server takes the next update of the item as it is sent (the version
 * its last refused update carried) and lists it from then on.
 */
export async function acceptNextUpdate(page, server, id) {
  const refused = (await accountRequests(page, "PUT", `/api/ciphers/${id}`)).at(-1);
  assert(refused, `no update of ${id} was sent`);
  const item = { ...pascal(refused.body), Id: id, RevisionDate: "2026-02-03T04:05:06.000Z", Edit: true };
  await accountReply(page, "PUT", `/api/ciphers/${id}`, 200, item);
  await listOnServer(page, server, item);
}
