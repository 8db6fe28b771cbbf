import { afterEach, describe, expect, it, vi } from "vitest";
import { uninstallBridge } from "../bridge/fake-bridge";
import { deferred, eventBridge } from "../stores/test-bridge";

// React reads whether a test drives it from this global.
const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };

afterEach(() => {
  actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
  document.body.replaceChildren();
  uninstallBridge();
  vi.resetModules();
});

describe("the page's entry", () => {
  it("has the root drawn in the document once its script has run, before any task after it", async () => {
    const answer = deferred<unknown>();
    eventBridge().answer("app_status", () => answer.promise);
    document.body.innerHTML = '<div id="root"></div>';
    // As in the page: no test's act() around the start.
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    await import("./main");
    // No act(), no wait: what the engine's first frame will draw.
    expect(document.querySelector('#root [data-started="true"]')).not.toBeNull();
    expect(document.querySelector('[role="status"][aria-label="Iniciando"]')).not.toBeNull();
  });
});
