// @vitest-environment node
import { describe, expect, it } from "vitest";
import { rowForKey, scrollToRow, virtualWindow } from "./virtual-window";

describe("virtual window", () => {
  it.each<[number, number, number, { start: number; end: number }]>([
    [0, 520, 10_000, { start: 0, end: 16 }],
    [5200, 520, 10_000, { start: 95, end: 116 }],
    [520_000, 520, 10_000, { start: 9995, end: 10_000 }],
    [-40, 520, 3, { start: 0, end: 3 }],
    [0, 0, 10, { start: 0, end: 6 }],
    [0, 520, 0, { start: 0, end: 0 }],
  ])("scroll %d, view %d, %d rows", (scrollTop, view, count, expected) => {
    expect(virtualWindow(scrollTop, view, 52, count, 5)).toEqual(expected);
  });

  it.each([
    [0, 0, 0],
    [20, 0, 20 * 52 + 52 - 520],
    [5, 1000, 260],
    [12, 400, 400],
  ])("row %d from scroll %d goes to %d", (index, scrollTop, expected) => {
    expect(scrollToRow(index, scrollTop, 520, 52)).toBe(expected);
  });

  it.each<[string, number, number | null]>([
    ["ArrowDown", -1, 0],
    ["ArrowUp", -1, 0],
    ["ArrowDown", 4, 5],
    ["ArrowDown", 9, 9],
    ["ArrowUp", 0, 0],
    ["Home", 5, 0],
    ["End", 2, 9],
    ["PageDown", 2, 9],
    ["PageDown", -1, 7],
    ["PageUp", 8, 1],
    ["Enter", 3, null],
  ])("%s from %d", (key, current, expected) => {
    expect(rowForKey(key, current, 10, 7)).toBe(expected);
  });
  it("ignores keys on an empty list", () => expect(rowForKey("ArrowDown", -1, 0, 7)).toBeNull());
});
