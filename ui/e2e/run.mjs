// Runs the browser scenarios (ui/e2e/*.e2e.mjs) against one test host and
// closes with one line "N passed, N failed"; exits non-zero on any failure.
//   node e2e/run.mjs [TEXT]     (host: build/tests/ui_host/tessary_ui_host, or TESSARY_UI_HOST;
//                               TEXT runs only the scenarios whose name or file holds it)
import { readdirSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchBrowser, outputDir, startHost } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// A scenario that hangs (a host that never stops, a page that never answers)
// fails once this has passed, and the run goes on to end with its count.
const hangBound = 6 * 60_000;
function unlessHung(promise, what) {
  let timer;
  const hung = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: still running after ${hangBound / 60_000} minutes`)), hangBound);
  });
  return Promise.race([promise, hung]).finally(() => clearTimeout(timer));
}
const filter = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
let host;
let browser;
try {
  // With the account-server double, so scenarios can script it (test_account_reply).
  host = await startHost({ accountDouble: true });
  browser = await launchBrowser();
  const files = readdirSync(here)
    .filter((f) => f.endsWith(".e2e.mjs"))
    .sort();
  for (const file of files) {
    const { scenarios, teardown } = await import(pathToFileURL(`${here}/${file}`).href);
    for (const [name, run] of scenarios) {
      if (filter && !name.includes(filter) && !file.includes(filter)) continue;
      const started = Date.now();
      try {
        // A scenario that needs what this machine lacks answers {skipped: why}.
        const outcome = await unlessHung(run({ browser, host }), name);
        if (outcome?.skipped) {
          skipped += 1;
          console.log(`skip ${file}: ${name}: ${outcome.skipped}`);
        } else {
          passed += 1;
          console.log(`ok   ${file}: ${name} (${Date.now() - started} ms)`);
        }
      } catch (failure) {
        failed += 1;
        console.log(`FAIL ${file}: ${name}\n     ${failure?.stack ?? failure}`);
      }
    }
    // A file that starts hosts of its own ends them even after a failure.
    await unlessHung(Promise.resolve(teardown?.()), `${file}'s teardown`).catch((failure) => {
      failed += 1;
      console.log(`FAIL ${file}: ${failure?.message ?? failure}`);
    });
  }
  console.log(`screenshots: ${outputDir}`);
} catch (failure) {
  failed += 1;
  console.log(`FAIL the run could not start: ${failure?.stack ?? failure}`);
} finally {
  await browser?.close();
  await host?.stop();
}
if (skipped > 0) console.log(`${skipped} skipped`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
