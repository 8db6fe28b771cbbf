// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deviceKind, deviceTypeName } from "./devices";
import { passwordChangeError } from "./PasswordChangePanel";
import { extraProtectionCount, groupsOfFour, passkeysSummary, sixDigits } from "./security-text";

describe("device types", () => {
  it.each([
    [0, "Android", "phone"],
    [1, "iOS", "phone"],
    [6, "Tessary para Windows", "computer"],
    [8, "Desktop Linux", "computer"],
    [14, "Navegador Safari", "browser"],
    [20, "Android Amazon", "phone"],
    [22, "SDK", "computer"],
    [23, "Dispositivo #23", "browser"],
    [99, "Dispositivo #99", "browser"],
    [-1, "Dispositivo #-1", "browser"],
  ])("type %i is %j, shown as a %s", (type, name, kind) => {
    expect(deviceTypeName(type)).toBe(name);
    expect(deviceKind(type)).toBe(kind);
  });
});

describe("security texts", () => {
  it.each([
    [{ twoFactor: true, passkeys: ["Chave USB"], recovery: { enabled: true, createdAt: null } }, 3],
    [{ twoFactor: false, passkeys: [], recovery: { enabled: true, createdAt: null } }, 1],
    [{ twoFactor: null, passkeys: null, recovery: null }, 0],
    [{ twoFactor: true, passkeys: null, recovery: { enabled: false, createdAt: null } }, 1],
  ])("%j counts %i extra protections", (overview, count) => {
    expect(extraProtectionCount(overview)).toBe(count);
  });

  it.each([
    [null, "Não foi possível consultar as passkeys agora."],
    [[], "Nenhuma registrada. Biometria, PIN ou chave de hardware como segundo fator."],
    [["Chave USB"], "1 registrada · Chave USB"],
    [["A", "B"], "2 registradas · A e B"],
    [["A", "B", "C"], "3 registradas · A e B e mais 1"],
    [["A", "B", "C", "D"], "4 registradas · A e B e mais 2"],
  ])("passkeys %j read %j", (list, text) => {
    expect(passkeysSummary(list)).toBe(text);
  });

  it.each([
    ["JBSWY3DPEHPK3PXP", "JBSW Y3DP EHPK 3PXP"],
    ["JBSWY3DPEHPK3PX", "JBSW Y3DP EHPK 3PX"],
    ["ABC", "ABC"],
    ["", ""],
  ])("key %j is shown as %j", (key, shown) => {
    expect(groupsOfFour(key)).toBe(shown);
  });

  it.each([
    ["123 456", "123456"],
    [" 12-34-56 ", "123456"],
    ["12345", null],
    ["1234567", null],
    ["abcdef", null],
  ])("code %j gives %j", (typed, digits) => {
    expect(sixDigits(typed)).toBe(digits);
  });
});

describe("the master password form's rules", () => {
  const next = "nova senha bem longa";
  const ok = { current: "senha antiga comprida", next, confirm: next, hint: "" };
  it.each([
    [{ ...ok, current: "", next: "curta" }, "Digite a senha mestra atual"],
    [{ ...ok, next: "onze carac.", confirm: "outra" }, "A nova senha precisa de pelo menos 12 caracteres"],
    [{ ...ok, next: "😀".repeat(12), confirm: "😀".repeat(12) }, null],
    [{ ...ok, confirm: `${next}!` }, "As senhas não conferem"],
    [{ ...ok, current: next }, "A nova senha precisa ser diferente da atual"],
    [{ ...ok, hint: "lembra: NOVA SENHA BEM LONGA" }, "A dica não pode conter a senha mestra"],
    [{ ...ok, hint: "Nova Senha" }, "A dica não pode conter a senha mestra"],
    [{ ...ok, hint: "x".repeat(51) }, "A dica pode ter no máximo 50 caracteres"],
    [{ ...ok, hint: "   " }, null],
    [{ ...ok, hint: "um livro antigo" }, null],
  ])("%j -> %j", (form, message) => {
    expect(passwordChangeError(form)).toBe(message);
  });
});
