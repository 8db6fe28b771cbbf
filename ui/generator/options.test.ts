// @vitest-environment node
import { describe, expect, it } from "vitest";
import { clampLength, clampWords, defaultGeneratorOptions, generatorRequest, limitSeparator } from "./options";

describe("generator options", () => {
  it("asks first for 20 characters of every class, avoiding look-alikes", () => {
    expect(generatorRequest(defaultGeneratorOptions)).toEqual({
      kind: "password",
      options: { length: 20, uppercase: true, lowercase: true, digits: true, symbols: true, avoidAmbiguous: true },
    });
  });

  it("keeps the other mode's options when switching", () => {
    const options = { ...defaultGeneratorOptions, password: { ...defaultGeneratorOptions.password, length: 30 } };
    expect(generatorRequest({ ...options, mode: "passphrase" })).toEqual({
      kind: "passphrase",
      options: { words: 5, separator: "-", capitalize: true, includeNumber: true },
    });
    expect(generatorRequest(options).options).toMatchObject({ length: 30 });
  });

  it.each([
    [7, 8],
    [8, 8],
    [24, 24],
    [64, 64],
    [65, 64],
    [20.6, 21],
    [Number.NaN, 20],
  ])("length %d stays %d", (value, expected) => expect(clampLength(value)).toBe(expected));

  it.each([
    [2, 3],
    [10, 10],
    [11, 10],
    [Number.NaN, 5],
  ])("words %d stay %d", (value, expected) => expect(clampWords(value)).toBe(expected));

  it.each([
    ["", ""],
    ["-", "-"],
    ["abc", "abc"],
    ["abcd", "abc"],
    ["😀😀😀😀", "😀😀😀"],
  ])("separator %j keeps %j", (value, expected) => expect(limitSeparator(value)).toBe(expected));

  it("sends an empty separator as it is", () => {
    const request = generatorRequest({
      ...defaultGeneratorOptions,
      mode: "passphrase",
      passphrase: { ...defaultGeneratorOptions.passphrase, separator: "" },
    });
    expect(request.options).toMatchObject({ separator: "" });
  });
});
