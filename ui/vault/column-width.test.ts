// @vitest-environment node
import { describe, expect, it } from "vitest";
import { itemsColumn, widthForKey, widthFromStored } from "./column-width";

describe("column width", () => {
  it.each<[string | null, number]>([
    [null, 300],
    ["", 300],
    ["abc", 300],
    ["100", 300],
    ["999", 300],
    ["Infinity", 300],
    ["250", 250],
    ["220", 220],
    ["520", 520],
  ])("stored %j starts at %d", (raw, width) => expect(widthFromStored(raw, itemsColumn)).toBe(width));

  it.each<[string, boolean, number, number | null]>([
    ["ArrowRight", true, 500, 520],
    ["ArrowRight", false, 300, 316],
    ["ArrowLeft", true, 250, 220],
    ["ArrowLeft", false, 300, 284],
    ["Home", false, 400, 220],
    ["End", false, 300, 520],
    ["Enter", false, 300, null],
  ])("%s (shift %s) on %d gives %s", (key, shift, width, expected) => {
    expect(widthForKey(key, shift, width, itemsColumn)).toBe(expected);
  });
});
