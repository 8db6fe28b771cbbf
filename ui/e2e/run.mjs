// Runs the browser scenarios (ui/e2e/*.e2e.mjs) against one test host and
// closes with one line "N passed, N failed"; exits non-zero on any failure.
//   node e2e/run.mjs            (host: build/tests/ui_host/tessary_ui_host, or TESSARY_UI_HOST)
import { readdirSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchBrowser, outputDir, startHost } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const filter = process.argv[2];
let passed = 0;
let failed = 0;
let host;
let browser;
try {
  // With the account-server double, so scenarios can script it (test_account_reply).
  host = await startHost({ accountDouble: true });
  browser = await launchBrowser();
  const files = readdirSync(here).filter((f) => f.endsWith(".e2e.mjs")).sort();
  for (const file of files) {
    const { scenarios, teardown } = await import(pathToFileURL(`${here}/${file}`).href);
    for (const [name, run] of scenarios) {
      if (filter && !name.includes(filter)) continue;
      const started = Date.now();
      try {
        await run({ browser, host });
        passed += 1;
        console.log(`ok   ${file}: ${name} (${Date.now() - started} ms)`);
      } catch (failure) {
        failed += 1;
        console.log(`FAIL ${file}: ${name}\n     ${failure?.stack ?? failure}`);
      }
    }
    // A file that starts hosts of its own ends them even after a failure.
    await teardown?.();
  }
  console.log(`screenshots: ${outputDir}`);
} catch (failure) {
  failed += 1;
  console.log(`FAIL the run could not start: ${failure?.stack ?? failure}`);
} finally {
  await browser?.close();
  await host?.stop();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
