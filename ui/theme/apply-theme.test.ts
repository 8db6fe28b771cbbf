import { applyTheme, isDarkVariant } from "./apply-theme";

class FakeQuery {
  matches: boolean;
  private listeners = new Set<() => void>();
  constructor(matches: boolean) {
    this.matches = matches;
  }
  addEventListener(_type: string, fn: () => void) {
    this.listeners.add(fn);
  }
  removeEventListener(_type: string, fn: () => void) {
    this.listeners.delete(fn);
  }
  set(matches: boolean) {
    this.matches = matches;
    for (const fn of this.listeners) fn();
  }
  get listenerCount() {
    return this.listeners.size;
  }
}

describe("theme variant", () => {
  it.each([
    ["dark", false, true],
    ["dark", true, true],
    ["light", true, false],
    ["light", false, false],
    ["system", true, true],
    ["system", false, false],
    [undefined, true, true],
    [null, false, false],
    ["", true, true],
    ["azul", true, true],
  ])("setting %j with system dark %s -> dark %s", (setting, system, dark) => {
    expect(isDarkVariant(setting, system)).toBe(dark);
  });

  it("follows a system change while the setting is system, and not after the setting changed", () => {
    const root = document.createElement("html");
    const query = new FakeQuery(false);
    const stop = applyTheme("system", root, query as unknown as MediaQueryList);
    expect(root.classList.contains("dark")).toBe(false);
    query.set(true);
    expect(root.classList.contains("dark")).toBe(true);
    stop();
    const stopLight = applyTheme("light", root, query as unknown as MediaQueryList);
    expect(root.classList.contains("dark")).toBe(false);
    query.set(false);
    query.set(true);
    expect(root.classList.contains("dark")).toBe(false);
    stopLight();
    expect(query.listenerCount).toBe(0);
  });

  it("works without a colour-scheme query (light)", () => {
    const root = document.createElement("html");
    root.classList.add("dark");
    applyTheme("system", root, null)();
    expect(root.classList.contains("dark")).toBe(false);
  });
});
