// @vitest-environment node
import { describe, expect, it } from "vitest";
import { errorMessage, isAppError } from "./errors";

describe("isAppError", () => {
  it.each([
    ["code and message", { code: "LOCKED", message: "Cofre bloqueado" }, true],
    ["code, message and details", { code: "X", message: "m", details: { a: 1 } }, true],
    ["empty code and message still count", { code: "", message: "" }, true],
    ["only a message", { message: "m" }, false],
    ["only a code", { code: "X" }, false],
    ["a text", "Command x not found", false],
    ["null", null, false],
    ["undefined", undefined, false],
    ["an Error without code", new Error("boom"), false],
    ["a number", 5, false],
  ])("%s", (_name, value, expected) => {
    expect(isAppError(value)).toBe(expected);
  });
});

describe("errorMessage", () => {
  it.each([
    ["AppError gives its message", { code: "WRONG_PASSWORD", message: "Senha mestra incorreta" }, "Senha mestra incorreta"],
    ["the vault's wrong password reads as a sentence", { code: "WRONG_PASSWORD", message: "senha mestra incorreta" }, "Senha mestra incorreta"],
    [
      "the server's wrong current password keeps its words",
      { code: "WRONG_PASSWORD", message: "Senha mestra atual incorreta" },
      "Senha mestra atual incorreta",
    ],
    ["another code's text is shown as written", { code: "NOT_FOUND", message: "item não encontrado" }, "item não encontrado"],
    ["Error gives its message", new Error("falhou"), "falhou"],
    ["a text stays unchanged", "invalid args `id` for command `vault_get`: x", "invalid args `id` for command `vault_get`: x"],
    ["the number 5", 5, "5"],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["object with only a message is not an Error", { message: "m" }, "[object Object]"],
  ])("%s", (_name, value, expected) => {
    expect(errorMessage(value)).toBe(expected);
  });
});
