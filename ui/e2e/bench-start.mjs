// How long the page takes to show the unlock screen: from navigation start to
// the first frame painted after the heading "Desbloquear o cofre" is in the
// document, in Chromium through the test host, over a vault that exists.
// Prints the median, min and max of the runs and the gzip sizes of the built
// scripts and styles (ui/dist/assets), the entry script apart. Not part of the browser scenarios.
//   npm run bench:start            (host as for npm run e2e; TESSARY_BENCH_RUNS=10)
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { createVaultByCommands, expectVisible, hostCallEndingPage, launchBrowser, openPage, startHost } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.env.TESSARY_BENCH_RUNS ?? 10);
const heading = "Desbloquear o cofre";

// Runs in the page before its scripts: watches for the heading and stamps the
// time once the frame that shows it has been painted (the task after the
// animation frame runs after that frame's paint). On the way it stamps the
// steps of the start: the root's first content (the script fetched, run and
// its first render committed), the app_status call leaving the page and its
// answer coming back, and the heading in the document.
function stampUnlockPaint(text) {
  const steps = (window.__startSteps = {});
  const stampOnce = (name) => {
    steps[name] ??= performance.now();
  };
  const seen = () => [...document.querySelectorAll("h1")].some((h) => h.textContent?.trim() === text);
  const stamp = () =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        performance.mark("unlock-painted");
        window.__unlockPainted = performance.now();
      };
      channel.port2.postMessage(null);
    });
  // Calls and answers of the bridge are window messages: "tessary-call:{json}"
  // and "tessary-reply:<id>:<json>".
  let statusCall = null;
  window.addEventListener("message", (e) => {
    if (typeof e.data !== "string") return;
    if (statusCall === null && e.data.startsWith("tessary-call:") && e.data.includes('"cmd":"app_status"')) {
      try {
        statusCall = JSON.parse(e.data.slice("tessary-call:".length)).id;
        stampOnce("statusCall");
      } catch {
        // not a call of the bridge
      }
    } else if (statusCall !== null && e.data.startsWith(`tessary-reply:${statusCall}:`)) {
      stampOnce("statusAnswer");
    }
  });
  const observer = new MutationObserver(() => {
    if (document.getElementById("root")?.firstChild) stampOnce("firstRender");
    if (seen()) {
      stampOnce("heading");
      observer.disconnect();
      stamp();
    }
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
  document.addEventListener("DOMContentLoaded", () => stampOnce("domContentLoaded"));
}

async function createVault(browser, host) {
  const { context, page } = await openPage(browser, host);
  await page.goto(host.url);
  await page.waitForFunction(() => document.querySelector("[data-started='true']") !== null);
  await createVaultByCommands(page);
  await hostCallEndingPage(page, "vault_lock");
  await expectVisible(page.getByRole("heading", { name: heading }), "the unlock screen after creating the vault");
  await context.close();
}

/** One cold page (a fresh context, so nothing is cached): milliseconds to the painted unlock screen. */
async function measure(browser, host) {
  const { context, page, problems } = await openPage(browser, host);
  await context.addInitScript(stampUnlockPaint, heading);
  await page.goto(host.url);
  await page.waitForFunction(() => typeof window.__unlockPainted === "number", null, { timeout: 30_000 });
  const { ms, steps } = await page.evaluate(() => {
    const script = performance.getEntriesByType("resource").find((r) => r.name.endsWith(".js") && r.initiatorType === "script");
    const nav = performance.getEntriesByType("navigation")[0];
    return {
      ms: window.__unlockPainted,
      steps: { page: nav?.responseEnd, script: script?.responseEnd, ...window.__startSteps, painted: window.__unlockPainted },
    };
  });
  await context.close();
  if (problems.length > 0) throw new Error(`the page reported problems: ${problems.join("; ")}`);
  return { ms, steps };
}

// The entry script is the one the page names; the other scripts are chunks
// loaded later, so the entry is what the start waits for.
function assetSizes() {
  const dir = join(here, "../dist/assets");
  const page = readFileSync(join(here, "../dist/index.html"), "utf8");
  const entryName = /<script[^>]*src="\/assets\/([^"]+\.js)"/.exec(page)?.[1];
  const totals = { js: { raw: 0, gzip: 0, files: 0 }, css: { raw: 0, gzip: 0, files: 0 }, entry: { raw: 0, gzip: 0, files: 0 } };
  for (const file of readdirSync(dir)) {
    const kind = file.endsWith(".js") ? "js" : file.endsWith(".css") ? "css" : null;
    if (!kind) continue;
    const bytes = readFileSync(join(dir, file));
    const gzip = gzipSync(bytes, { level: 9 }).length;
    for (const sum of file === entryName ? [totals[kind], totals.entry] : [totals[kind]]) {
      sum.raw += bytes.length;
      sum.gzip += gzip;
      sum.files += 1;
    }
  }
  return totals;
}

const stepNames = [
  ["page", "page received"],
  ["script", "entry script received"],
  ["domContentLoaded", "DOMContentLoaded"],
  ["firstRender", "root's first content"],
  ["statusCall", "app_status sent"],
  ["statusAnswer", "app_status answered"],
  ["heading", "unlock heading in the document"],
  ["painted", "unlock screen painted"],
];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;

let host;
let browser;
try {
  host = await startHost();
  browser = await launchBrowser();
  await createVault(browser, host);
  // One run to warm the host and the browser's process, not counted.
  await measure(browser, host);
  const times = [];
  const stepRuns = [];
  for (let i = 0; i < runs; i += 1) {
    const { ms, steps } = await measure(browser, host);
    times.push(ms);
    stepRuns.push(steps);
  }
  const sorted = [...times].sort((a, b) => a - b);
  console.log(
    `unlock screen painted, ${runs} runs: median ${median(times).toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`,
  );
  console.log(`  runs: ${times.map((t) => t.toFixed(1)).join(", ")}`);
  console.log("  steps (median ms from navigation start):");
  for (const [name, what] of stepNames) {
    const values = stepRuns.map((s) => s[name]).filter((v) => typeof v === "number");
    if (values.length > 0) console.log(`    ${what.padEnd(34)} ${median(values).toFixed(1)}`);
  }
} finally {
  await browser?.close();
  await host?.stop();
}
try {
  const sizes = assetSizes();
  for (const [kind, s] of Object.entries(sizes)) {
    console.log(`${kind === "entry" ? "entry script" : kind}: ${s.files} file(s), ${kb(s.raw)} raw, ${kb(s.gzip)} gzip`);
  }
} catch (failure) {
  console.log(`no built assets in ui/dist (run npm run build): ${failure.message}`);
}
