// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { accountRoleLabel, formatDate, formatDateTime, formatRelativeTime, initials, shortcutLabel, strengthScore } from "./format";

describe("strengthScore", () => {
  it.each([
    ["", 0],
    ["abc", 0],
    ["abcdefghijkl", 1],
    ["Abcdefghijklmnop", 3],
    ["Abcdefghijklmno1!", 4],
    ["0123456789!!", 2],
    ["ÁéÍóÚãÕçÀâ12", 2],
  ])("%j scores %i", (text, score) => {
    expect(strengthScore(text)).toBe(score);
  });
});

describe("formatRelativeTime", () => {
  const now = new Date("2025-03-05T12:00:00Z");
  const ago = (s: number) => new Date(now.getTime() - s * 1000).toISOString();
  it.each([
    [ago(59), "agora há pouco"],
    [ago(60), "há 1 min"],
    [ago(3599), "há 59 min"],
    [ago(3600), "há 1 h"],
    [ago(86399), "há 23 h"],
    [ago(-600), "agora há pouco"],
    ["", "nunca"],
    [null, "nunca"],
  ])("%j -> %j", (value, text) => {
    expect(formatRelativeTime(value, now)).toBe(text);
  });

  it("a day or more gives the date", () => {
    expect(formatRelativeTime(ago(86400), now)).toBe(formatDate(ago(86400)));
  });
});

describe("dates", () => {
  it.each([null, undefined, "", "não é data"])("%j gives the dash", (value) => {
    expect(formatDate(value)).toBe("—");
    expect(formatDateTime(value)).toBe("—");
  });

  it("formats in pt-BR, numbers as seconds", () => {
    const local = new Date(2025, 2, 5, 14, 7);
    expect(formatDate(local.toISOString())).toBe("05 de mar. de 2025");
    expect(formatDate(local.getTime() / 1000)).toBe("05 de mar. de 2025");
    expect(formatDateTime(local.toISOString())).toBe("05/03/2025, 14:07");
  });
});

describe("labels", () => {
  it.each([
    ["  maria   da silva ", "MD"],
    ["joao", "JO"],
    ["x", "X"],
    ["   ", "?"],
    ["😀 sorriso", "😀S"],
  ])("initials(%j) = %j", (text, out) => {
    expect(initials(text)).toBe(out);
  });

  it.each([
    [{ roles: ["owner"], isSuperAdmin: true }, "Super Admin"],
    [{ roles: ["admin", "owner"] }, "Owner"],
    [{ roles: ["admin"] }, "Admin"],
    [{ roles: [] }, "Membro"],
    [{}, "Membro"],
  ])("accountRoleLabel(%j) = %j", (profile, label) => {
    expect(accountRoleLabel(profile)).toBe(label);
  });

  it.each([
    ["", "Desligado"],
    ["Ctrl+Shift+Space", "Ctrl + Shift + Espaço"],
    ["Ctrl+Alt+N", "Ctrl + Alt + N"],
  ])("shortcutLabel(%j) = %j", (s, out) => {
    expect(shortcutLabel(s)).toBe(out);
  });
});

describe("the date formats", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.resetModules();
  });

  it("are made on first use, not as the module loads", async () => {
    vi.resetModules();
    const Real = Intl.DateTimeFormat;
    const made = vi.spyOn(Intl, "DateTimeFormat").mockImplementation(function (...args: ConstructorParameters<typeof Real>) {
      return new Real(...args);
    } as unknown as typeof Real);
    const format = await import("./format");
    expect(made).not.toHaveBeenCalled();
    expect(format.formatDate(null)).toBe("—");
    expect(made).not.toHaveBeenCalled();
    format.formatDate("2025-03-05T12:00:00Z");
    format.formatDate("2025-03-06T12:00:00Z");
    format.formatDateTime("2025-03-05T12:00:00Z");
    expect(made).toHaveBeenCalledTimes(2);
  });
});
