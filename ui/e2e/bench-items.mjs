// How the item list holds up with 10,000 items, in Chromium through the test
// host. Three figures, each against its target (figures, not a pass/fail test):
//   1. list painted after the `vault_list` answer arrives (target < 150 ms, median);
//   2. one keystroke in #vault-search to the filtered list painted (< 50 ms, median);
//   3. scrolling the whole list: frame times (no frame over 50 ms; max and p95).
// The vault is filled by one import_vault of a generated CSV.
//   npm run bench:items      (host as for npm run e2e; TESSARY_BENCH_RUNS=7;
//                             pin with taskset -c 6,7 for steadier numbers)
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { assert, createVaultByCommands, hostCall, launchBrowser, openPage, startHost } from "./harness.mjs";

const ITEMS = 10_000;
const runs = Number(process.env.TESSARY_BENCH_RUNS ?? 7);
const total = `${ITEMS} itens`;

// Varied names, users and hosts, so each letter of the search narrows the list differently.
const words = ["banco", "correio", "loja", "rede", "jogo", "nuvem", "viagem", "escola", "saúde", "música", "foto", "trabalho"];
const brands = ["Aurora", "Boreal", "Cobalto", "Delta", "Esfera", "Farol", "Granito", "Horizonte", "Índigo", "Jade"];
function itemsCsv() {
  const rows = ["name,login_uri,login_username,login_password,notes"];
  for (let i = 0; i < ITEMS; i += 1) {
    const word = words[i % words.length];
    const brand = brands[Math.floor(i / words.length) % brands.length];
    const host = `${word}${i % 97}.${brand.toLowerCase()}.com.br`;
    rows.push(`${brand} ${word} ${i},https://${host}/entrar,usuario${i}@exemplo.com,senha-${i}-xyz,`);
  }
  return `${rows.join("\n")}\n`;
}

// Runs in the page before its scripts. Marks each `vault_list` answer as it
// arrives (a capture listener on the window runs before the bridge's own, so
// before the page's code sees the answer), and offers stampPaint(): the time
// once the next frame has been painted (the task after the animation frame
// runs after that frame's paint).
function instrument() {
  const callPrefix = "tessary-call:";
  const replyPrefix = "tessary-reply:";
  const listCalls = new Set();
  window.__listAnswers = [];
  window.__answerPaints = [];
  window.addEventListener(
    "message",
    (e) => {
      if (typeof e.data !== "string") return;
      if (e.data.startsWith(callPrefix)) {
        try {
          const call = JSON.parse(e.data.slice(callPrefix.length));
          if (call.cmd === "vault_list") listCalls.add(String(call.id));
        } catch {
          /* not a call */
        }
      } else if (e.data.startsWith(replyPrefix)) {
        const rest = e.data.slice(replyPrefix.length);
        const id = rest.slice(0, rest.indexOf(":"));
        if (listCalls.delete(id)) {
          performance.mark("vault-list-answer");
          const answer = performance.now();
          window.__listAnswers.push(answer);
          // The page's render of this answer runs in the microtasks after
          // this task, so the frame after it is the first to show it.
          window.__stampPaint((t) =>
            window.__answerPaints.push({ answer, painted: t, count: document.querySelector(".ts-item-count")?.textContent }),
          );
        }
      }
    },
    true,
  );
  const stampPaint = (callback) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => callback(performance.now());
      channel.port2.postMessage(null);
    });
  window.__stampPaint = stampPaint;
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const percentile = (values, p) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (n) => `${n.toFixed(1)} ms`;
const load = () =>
  `load ${loadavg()
    .map((n) => n.toFixed(2))
    .join(" ")}`;
const verdict = (value, target) => (value < target ? "met" : "MISSED");

// With TESSARY_BENCH_PROFILE set, each measured phase runs under Chromium's
// sampling profiler and the functions with the most self time are printed.
const profiling = Boolean(process.env.TESSARY_BENCH_PROFILE);
async function startProfile(page) {
  if (!profiling) return null;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  return cdp;
}
async function reportProfile(cdp, what) {
  if (!cdp) return;
  const { profile } = await cdp.send("Profiler.stop");
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const { callFrame: f } = byId.get(id);
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").at(-1)}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  const top = [...self]
    .filter(([k]) => !k.startsWith("(idle)"))
    .sort((a, b) => b[1] - a[1])
    .slice(0, 12);
  console.log(`   profile of ${what}, self time:`);
  for (const [k, t] of top) console.log(`     ${t.toFixed(1).padStart(8)} ms  ${k}`);
}

async function openInstrumented(browser, host) {
  const opened = await openPage(browser, host);
  await opened.context.addInitScript(instrument);
  return opened;
}

async function fillVault(page) {
  await page.goto(page.__hostUrl);
  await page.waitForFunction(() => document.querySelector("[data-started='true']") !== null);
  await createVaultByCommands(page);
  const dir = mkdtempSync(join(tmpdir(), "tessary-bench-"));
  try {
    const path = join(dir, "itens.csv");
    writeFileSync(path, itemsCsv());
    const started = performance.now();
    const imported = await hostCall(page, "import_vault", { input: { path } });
    console.log(`import_vault of ${ITEMS} CSV rows: ${imported} imported in ${ms(performance.now() - started)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function waitPainted(page) {
  try {
    await page.waitForFunction(() => window.__answerPaints.length > 0, null, { timeout: 60_000 });
  } catch (failure) {
    const seen = await page.evaluate(() => ({
      answers: window.__listAnswers,
      count: document.querySelector(".ts-item-count")?.textContent,
      heading: document.querySelector("h1")?.textContent,
      answerPaints: window.__answerPaints,
      rows: document.querySelectorAll(".ts-item-row").length,
    }));
    throw new Error(`the list was not painted: ${JSON.stringify(seen)}`, { cause: failure });
  }
}

async function waitListed(page) {
  await page.waitForFunction((t) => document.querySelector(".ts-item-count")?.textContent === t, total, { timeout: 60_000 });
}

/** 1. Answer to paint: cold (a page load's first listing) and warm (a "vault-changed" reload). */
async function answerToPaint(browser, host) {
  const cold = [];
  for (let i = 0; i <= runs; i += 1) {
    const { context, page } = await openInstrumented(browser, host);
    await page.goto(host.url);
    await waitPainted(page);
    const [{ answer, painted, count }] = await page.evaluate(() => window.__answerPaints);
    assert(count === total, `the first painted listing shows ${total} (got ${count})`);
    if (i > 0) cold.push(painted - answer); // the first warms the host and the browser
    await context.close();
  }
  const { context, page } = await openInstrumented(browser, host);
  await page.goto(host.url);
  await waitPainted(page);
  const warm = [];
  const cdp = await startProfile(page);
  for (let i = 0; i < runs; i += 1) {
    const before = await page.evaluate(() => window.__answerPaints.length);
    await hostCall(page, "test_emit", { event: "vault-changed", payload: null });
    await page.waitForFunction((n) => window.__answerPaints.length > n, before, { timeout: 60_000 });
    const { answer, painted, count } = await page.evaluate(() => window.__answerPaints.at(-1));
    assert(count === total, `the reloaded list shows ${total} (got ${count})`);
    warm.push(painted - answer);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  }
  await reportProfile(cdp, "the warm list reloads");
  await context.close();
  return { cold, warm };
}

/** 2. Keystroke to the filtered list painted: from the keydown in the page to the frame after the render. */
async function keystrokes(browser, host) {
  const { context, page } = await openInstrumented(browser, host);
  await page.goto(host.url);
  await waitListed(page);
  const box = page.locator("#vault-search");
  await box.click();
  await page.evaluate(() => {
    window.__keys = [];
    document.querySelector("#vault-search").addEventListener(
      "keydown",
      () => {
        const pressed = performance.now();
        window.__stampPaint((t) => window.__keys.push({ ms: t - pressed, count: document.querySelector(".ts-item-count")?.textContent }));
      },
      true,
    );
  });
  // Each key typed into an empty box, then Backspace back to the whole list;
  // then a word typed letter by letter.
  const plan = [];
  for (const letter of ["a", "e", "o", "j", "7", "z", "b", "x"]) plan.push(letter, "Backspace");
  plan.push(..."horizonte");
  const results = [];
  const cdp = await startProfile(page);
  for (const key of plan) {
    const before = await page.evaluate(() => window.__keys.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.__keys.length > n, before);
    const entry = await page.evaluate(() => window.__keys.at(-1));
    results.push({ key, ...entry });
    // Let the page go idle, so one keystroke's work does not spill into the next.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  }
  await reportProfile(cdp, "the keystrokes");
  await context.close();
  return results;
}

/** 3. Scroll to the end in steps, one per animation frame; every frame's length and the long animation frames. */
async function scrolling(browser, host, step) {
  const { context, page } = await openInstrumented(browser, host);
  await page.goto(host.url);
  await waitListed(page);
  const cdp = await startProfile(page);
  const result = await page.evaluate(
    (px) =>
      new Promise((resolve) => {
        const viewport = document.querySelector(".ts-item-viewport");
        const long = [];
        let observer = null;
        try {
          observer = new PerformanceObserver((list) => long.push(...list.getEntries().map((e) => e.duration)));
          observer.observe({ type: "long-animation-frame" });
        } catch {
          observer = null;
        }
        const frames = [];
        let last = null;
        const tick = (now) => {
          if (last !== null) frames.push(now - last);
          last = now;
          const end = viewport.scrollHeight - viewport.clientHeight;
          if (viewport.scrollTop >= end) {
            observer?.disconnect();
            const rows = [...viewport.querySelectorAll(".ts-item-row")].map((r) => r.textContent);
            resolve({ frames, long, end, lastRow: rows.at(-1), rowsDrawn: rows.length, observed: observer !== null });
            return;
          }
          viewport.scrollTop = Math.min(end, viewport.scrollTop + px);
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    step,
  );
  await reportProfile(cdp, `scrolling by ${step} px`);
  await context.close();
  return result;
}

let host;
let browser;
try {
  host = await startHost();
  browser = await launchBrowser();
  {
    const { context, page } = await openPage(browser, host);
    page.__hostUrl = host.url;
    await fillVault(page);
    await page.reload();
    await waitListed(page);
    const rows = await page.locator(".ts-item-row").count();
    assert(rows > 0 && rows < 100, `only the rows in view are drawn (got ${rows})`);
    console.log(`listed: ${total}, ${rows} rows drawn`);
    await context.close();
  }

  const painted = await answerToPaint(browser, host);
  for (const [kind, times] of Object.entries(painted)) {
    const m = median(times);
    console.log(
      `1. vault_list answer -> list painted (${kind}), ${times.length} runs: median ${ms(m)} [target < 150 ms: ${verdict(m, 150)}], ` +
        `min ${ms(Math.min(...times))}, max ${ms(Math.max(...times))}; ${load()}`,
    );
    console.log(`   runs: ${times.map((t) => t.toFixed(1)).join(", ")}`);
  }

  const keys = await keystrokes(browser, host);
  const keyTimes = keys.map((k) => k.ms);
  const km = median(keyTimes);
  console.log(
    `2. keystroke -> filtered list painted, ${keys.length} keys: median ${ms(km)} [target < 50 ms: ${verdict(km, 50)}], ` +
      `max ${ms(Math.max(...keyTimes))}; ${load()}`,
  );
  console.log(`   ${keys.map((k) => `${k.key === "Backspace" ? "⌫" : k.key} ${k.ms.toFixed(1)} (${k.count})`).join(", ")}`);

  for (const step of [260, 1040]) {
    const s = await scrolling(browser, host, step);
    const max = Math.max(...s.frames);
    const p95 = percentile(s.frames, 95);
    const longs = s.observed
      ? `${s.long.length} long animation frames${s.long.length ? `, longest ${ms(Math.max(...s.long))}` : ""}`
      : "long-animation-frame not observable";
    console.log(
      `3. scroll to the end by ${step} px per frame (${s.frames.length} frames over ${s.end} px): max frame ${ms(max)} [target <= 50 ms: ${verdict(max, 50.0001)}], ` +
        `p95 ${ms(p95)}, median ${ms(median(s.frames))}; ${longs}; ${load()}`,
    );
    assert(s.rowsDrawn > 0, "rows are drawn at the end of the list");
    console.log(`   last row at the end: ${s.lastRow}`);
  }
} finally {
  await browser?.close();
  await host?.stop();
}
