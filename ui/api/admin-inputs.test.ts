// @vitest-environment node
import { describe, expect, it } from "vitest";
import { checkInvitation, checkRole, isOptionId, splitInvitationEmails } from "./admin-inputs";

const roleId = "3f2b8c1e-4d5a-4b6c-8d7e-9f0a1b2c3d4e";

describe("isOptionId", () => {
  it.each([
    [roleId, true],
    ["3F2B8C1E-4D5A-4B6C-8D7E-9F0A1B2C3D4E", true],
    ["00000000-0000-0000-0000-000000000000", true],
    ["ffffffff-ffff-ffff-ffff-ffffffffffff", true],
    ["3f2b8c1e-4d5a-9b6c-8d7e-9f0a1b2c3d4e", false], // version 9
    ["3f2b8c1e-4d5a-0b6c-8d7e-9f0a1b2c3d4e", false], // version 0
    ["3f2b8c1e-4d5a-4b6c-cd7e-9f0a1b2c3d4e", false], // variant c
    ["3f2b8c1e4d5a4b6c8d7e9f0a1b2c3d4e", false],
    [` ${roleId}`, false],
    ["", false],
    [42, false],
  ])("%s → %s", (value, ok) => {
    expect(isOptionId(value)).toBe(ok);
  });
});

describe("splitInvitationEmails", () => {
  it.each([
    ["Ana@Empresa.com; ana@empresa.com,, bia@empresa.com", ["ana@empresa.com", "bia@empresa.com"]],
    ["  a@x.com\n\tb@x.com ; ,c@x.com  ", ["a@x.com", "b@x.com", "c@x.com"]],
    ["c@x.com a@x.com c@x.com", ["c@x.com", "a@x.com"]],
    [" ,; \n", []],
  ])("%j", (text, expected) => {
    expect(splitInvitationEmails(text)).toStrictEqual(expected);
  });
});

describe("checkInvitation", () => {
  const fifty = Array.from({ length: 50 }, (_, i) => `p${i}@x.com`).join(",");
  it.each([
    ["Ana@Empresa.com;ana@empresa.com,, bia@empresa.com", roleId, { ok: true, value: { emails: ["ana@empresa.com", "bia@empresa.com"], roleId } }],
    ["ana@empresa.com, sem-arroba", roleId, { ok: false, message: "E-mail inválido: sem-arroba" }],
    ["  ", roleId, { ok: false, message: "Informe pelo menos um e-mail" }],
    [fifty, roleId, { ok: true, value: { emails: fifty.split(","), roleId } }],
    [`${fifty},p50@x.com`, roleId, { ok: false, message: "Até 50 convites por vez" }],
    // A bad address is named before the count or the role is looked at.
    [`${fifty},errado`, "", { ok: false, message: "E-mail inválido: errado" }],
    ["ana@empresa.com", "owner", { ok: false, message: "Escolha uma opção válida" }],
  ])("%#", (emails, id, expected) => {
    expect(checkInvitation({ emails, roleId: id })).toStrictEqual(expected);
  });
});

describe("checkRole", () => {
  it.each([
    [
      { name: "  Suporte  ", description: " N1 ", permissionIds: [roleId] },
      { ok: true, value: { name: "Suporte", description: "N1", permissionIds: [roleId] } },
    ],
    [
      { name: "   ", description: "", permissionIds: [] },
      { ok: false, message: "Dê um nome ao papel" },
    ],
    [
      { name: "a".repeat(100), description: "", permissionIds: [] },
      { ok: true, value: { name: "a".repeat(100), description: "", permissionIds: [] } },
    ],
    [
      { name: "a".repeat(101), description: "", permissionIds: [] },
      { ok: false, message: "Até 100 caracteres" },
    ],
    [
      { name: "Suporte", description: "d".repeat(256), permissionIds: [] },
      { ok: false, message: "Até 255 caracteres" },
    ],
    [
      { name: "Suporte", description: "", permissionIds: [roleId, "user:read"] },
      { ok: false, message: "Escolha uma opção válida" },
    ],
  ])("%#", (input, expected) => {
    expect(checkRole(input)).toStrictEqual(expected);
  });
});
