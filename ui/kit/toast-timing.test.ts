import { ToastTimers, toastDurations, type ToastKind } from "./toast-timing";

afterEach(() => vi.useRealTimers());

function world() {
  vi.useFakeTimers();
  const closed: number[] = [];
  const timers = new ToastTimers((id) => closed.push(id));
  return { timers, closed, wait: (ms: number) => vi.advanceTimersByTime(ms) };
}

describe("toast countdowns", () => {
  it.each<[ToastKind, number]>([
    ["success", 4000],
    ["info", 4000],
    ["warning", 4000],
    ["error", 8000],
  ])("a %s toast stays %i ms, not less", (kind, duration) => {
    expect(toastDurations[kind]).toBe(duration);
    const { timers, closed, wait } = world();
    timers.add(1, kind);
    wait(duration - 1);
    expect(closed).toEqual([]);
    wait(1);
    expect(closed).toEqual([1]);
  });

  it("stops while the pointer rests on the toast and goes on from there once it leaves", () => {
    const { timers, closed, wait } = world();
    timers.add(1, "error");
    wait(3000);
    timers.hold(1);
    wait(60_000);
    expect(closed).toEqual([]);
    timers.hold(null);
    wait(4999);
    expect(closed).toEqual([]);
    wait(1);
    expect(closed).toEqual([1]);
  });

  it("holds only the toast under the pointer", () => {
    const { timers, closed, wait } = world();
    timers.add(1, "success");
    timers.add(2, "success");
    timers.hold(2);
    wait(4000);
    expect(closed).toEqual([1]);
    timers.hold(1); // gone already: the pointer is over no toast of ours
    wait(4000);
    expect(closed).toEqual([1, 2]);
  });

  it("lets a held toast that was closed by hand free the pointer for the next one", () => {
    const { timers, closed, wait } = world();
    timers.add(1, "error");
    timers.hold(1);
    timers.remove(1);
    timers.add(2, "success");
    wait(4000);
    expect(closed).toEqual([2]);
  });

  it("waits while the window is hidden, the pointer's hold included", () => {
    const { timers, closed, wait } = world();
    timers.add(1, "success");
    wait(1000);
    timers.setHidden(true);
    timers.hold(1);
    timers.hold(null);
    wait(60_000);
    expect(closed).toEqual([]);
    timers.setHidden(false);
    wait(2999);
    expect(closed).toEqual([]);
    wait(1);
    expect(closed).toEqual([1]);
  });

  it.each([
    ["another page opens", "admin-sso", [1, 2]],
    ["the same page is told again", "admin-policies", []],
  ])("closes the toasts of a page when %s", (_, next, expected) => {
    const { timers, closed } = world();
    timers.showPage("admin-policies");
    timers.add(1, "success");
    timers.add(2, "error");
    timers.hold(2);
    timers.showPage(next);
    expect(closed).toEqual(expected);
  });

  it("keeps a toast shown on the page just opened", () => {
    const { timers, closed, wait } = world();
    timers.showPage("items");
    timers.add(1, "success");
    timers.showPage("settings");
    timers.add(2, "success");
    expect(closed).toEqual([1]);
    wait(4000);
    expect(closed).toEqual([1, 2]);
  });

  it("closes nothing once cleared", () => {
    const { timers, closed, wait } = world();
    timers.add(1, "error");
    timers.clear();
    wait(10_000);
    expect(closed).toEqual([]);
  });
});

describe("toast countdowns with one toast in view", () => {
  function oneInView() {
    vi.useFakeTimers();
    const closed: number[] = [];
    const timers = new ToastTimers(
      (id) => closed.push(id),
      () => Date.now(),
      1,
    );
    return { timers, closed, wait: (ms: number) => vi.advanceTimersByTime(ms) };
  }

  it("lets a toast waiting behind another count its whole time once it shows", () => {
    const { timers, closed, wait } = oneInView();
    timers.add(1, "error");
    wait(1000);
    timers.add(2, "success"); // in front: the failure waits with 7000 ms left
    wait(4000);
    expect(closed).toEqual([2]);
    wait(6999);
    expect(closed).toEqual([2]);
    wait(1);
    expect(closed).toEqual([2, 1]);
  });

  it("starts the one behind when the toast in front is closed by hand", () => {
    const { timers, closed, wait } = oneInView();
    timers.add(1, "success");
    timers.add(2, "success");
    wait(4000);
    expect(closed).toEqual([2]); // the one behind now shows, with its whole time
    timers.add(3, "error");
    timers.remove(3);
    wait(3999);
    expect(closed).toEqual([2]);
    wait(1);
    expect(closed).toEqual([2, 1]);
  });
});
