import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

// A fresh toast module each time: whether its area came in is the module's own state.
async function freshToasts() {
  vi.resetModules();
  const toasts = await import("./toast");
  await toasts.loadToasts();
  return toasts;
}

const libraryArea = () => document.querySelector('section[aria-label^="Notificações"]');

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the toast area at the start", () => {
  it("leaves the library's area out of the first frame and brings it in once the page is idle", async () => {
    vi.useFakeTimers();
    const { ToastArea } = await freshToasts();
    render(<ToastArea />);
    await act(async () => {
      await Promise.resolve();
    });
    expect(libraryArea()).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    expect(libraryArea()).not.toBeNull();
  });

  it("brings it in at once for a toast asked for before the page was idle", async () => {
    vi.useFakeTimers();
    const { ToastArea, notify } = await freshToasts();
    render(<ToastArea />);
    act(() => notify.info("Logo no começo"));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    expect(libraryArea()).not.toBeNull();
  });
});
