import { afterEach, describe, expect, it, vi } from "vitest";
import { applyTheme } from "./apply-theme";

function systemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    change(next: boolean) {
      query.matches = next;
      listeners.forEach((fn) => fn());
    },
    listeners,
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.documentElement.classList.remove("dark");
});

describe("applyTheme", () => {
  it.each([
    ["dark", false, true],
    ["light", true, false],
    ["system", true, true],
    ["system", false, false],
    ["sepia", true, true],
    [undefined, true, true],
    [undefined, false, false],
  ])("theme %s with a dark system %s gives dark %s", (theme, systemDark, dark) => {
    systemScheme(systemDark);
    applyTheme(theme);
    expect(document.documentElement.classList.contains("dark")).toBe(dark);
  });

  it("system follows the operating system live until it is dropped", () => {
    const scheme = systemScheme(false);
    const stop = applyTheme("system");
    scheme.change(true);
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    stop();
    expect(scheme.listeners.size).toBe(0);
    scheme.change(false);
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it("light stays light when the system turns dark", () => {
    const scheme = systemScheme(false);
    applyTheme("light");
    scheme.change(true);
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });
});
