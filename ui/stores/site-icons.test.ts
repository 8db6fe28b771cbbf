import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { createSiteIconStore, ICON_BATCH_DELAY_MS } from "./site-icons";
import { commandCalls, settle } from "./test-bridge";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  uninstallBridge();
});

async function elapse() {
  vi.advanceTimersByTime(ICON_BATCH_DELAY_MS);
  await settle();
}

describe("SiteIconStore", () => {
  it("hosts asked within the burst go in one call, each once; an answered host is not asked again", async () => {
    const bridge = new FakeBridge().answer("site_icons", () => ({ "a.com": "data:image/png;base64,AA" })).install();
    const store = createSiteIconStore();
    store.getState().request("a.com");
    store.getState().request("a.com");
    store.getState().request("b.com");
    store.getState().request("a.com");
    await elapse();
    expect(commandCalls(bridge, "site_icons").map((c) => c.args)).toStrictEqual([{ hosts: ["a.com", "b.com"] }]);
    expect(store.getState().icons).toStrictEqual({ "a.com": "data:image/png;base64,AA", "b.com": null });
    store.getState().request("b.com");
    await elapse();
    expect(commandCalls(bridge, "site_icons")).toHaveLength(1);
  });

  it("a failed call marks every host of the batch as having no icon", async () => {
    new FakeBridge()
      .answer("site_icons", () => {
        throw { code: "NETWORK", message: "x" };
      })
      .install();
    const store = createSiteIconStore();
    store.getState().request("a.com");
    store.getState().request("b.com");
    await elapse();
    expect(store.getState().icons).toStrictEqual({ "a.com": null, "b.com": null });
  });
});

describe("SiteIconStore clear", () => {
  it("forgets answered hosts so they are asked again, but never puts a host in two calls at once", async () => {
    let answers = 0;
    const bridge = new FakeBridge()
      .answer("site_icons", () => {
        answers += 1;
        return { "a.com": `data:image/png;base64,${answers}` };
      })
      .install();
    const store = createSiteIconStore();
    store.getState().request("a.com");
    await elapse();
    store.getState().clear();
    expect(store.getState().icons).toStrictEqual({});
    store.getState().request("a.com");
    vi.advanceTimersByTime(ICON_BATCH_DELAY_MS);
    // In flight: cleared again, but the host is already on its way.
    store.getState().clear();
    store.getState().request("a.com");
    await elapse();
    expect(commandCalls(bridge, "site_icons").map((c) => c.args)).toStrictEqual([{ hosts: ["a.com"] }, { hosts: ["a.com"] }]);
    expect(store.getState().icons).toStrictEqual({ "a.com": "data:image/png;base64,2" });
  });
});
