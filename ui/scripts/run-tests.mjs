// Runs the unit tests and closes with one line "N passed, N failed" that CI
// reads; exits non-zero when any test failed or the run itself broke.
import { startVitest } from "vitest/node";

const vitest = await startVitest("test", [], { watch: false, run: true });
let passed = 0;
let failed = 0;
let broken = !vitest;
if (vitest) {
  for (const mod of vitest.state.getTestModules()) {
    if (!mod.ok() && mod.children.size === 0) broken = true;
    for (const test of mod.children.allTests()) {
      const state = test.result().state;
      if (state === "passed") passed += 1;
      else if (state === "failed") failed += 1;
    }
  }
  if (vitest.state.getUnhandledErrors().length > 0) broken = true;
  await vitest.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 || broken || passed === 0 ? 1 : 0);
