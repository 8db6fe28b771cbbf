// @vitest-environment node
import { z } from "zod";
import {
  checkPasswordHint,
  emailCodeSchema,
  emailSchema,
  exportSchema,
  folderNameSchema,
  itemSchema,
  lanUserNameSchema,
  localVaultSchema,
  loginSchema,
  masterPasswordSchema,
  nameSchema,
  postgresSchema,
  recoveryCodeSchema,
  registerSchema,
  twoFactorCodeSchema,
  unlockSchema,
  validateInput,
  workspaceSlugSchema,
} from "./index";

const SLUG = "Use de 3 a 50 letras minúsculas, números e hífens (sem hífen nas pontas)";
const SIGN_IN_SLUG = "Use de 3 a 63 letras minúsculas, números e hífens (sem hífen nas pontas)";
const EMAIL = "Informe um e-mail válido";
const MASTER = "A senha mestra precisa de pelo menos 12 caracteres";

function errorOf(schema: z.ZodType, value: unknown): string | null {
  const r = validateInput(schema, value);
  return r.ok ? null : r.error;
}

describe("emailSchema", () => {
  it.each([
    ["  Maria.Silva@Example.COM  ", "maria.silva@example.com"],
    ["o'neil+tag@mail.example.org", "o'neil+tag@mail.example.org"],
    ["a_b-c@x-y.io", "a_b-c@x-y.io"],
    ["\u00a0ana@exemplo.com.br\u0085", "ana@exemplo.com.br"],
  ])("accepts %j and cleans it to %j", (input, cleaned) => {
    expect(validateInput(emailSchema, input)).toEqual({ ok: true, data: cleaned });
  });

  it.each(["", "   ", "a..b@x.com", ".a@x.com", "a.@x.com", "a@x.c", "a@-x.com", "a@x", "a b@x.com", "a@x.c0m", "@x.com"])("refuses %j", (input) => {
    expect(errorOf(emailSchema, input)).toBe(EMAIL);
  });
});

describe("workspaceSlugSchema matches the native bound of 3 to 50", () => {
  it.each([
    ["abc", "abc"],
    ["  Minha-Empresa ", "minha-empresa"],
    ["a".repeat(50), "a".repeat(50)],
    ["a-1", "a-1"],
    ["0ab", "0ab"],
  ])("accepts %j as %j", (input, cleaned) => {
    expect(validateInput(workspaceSlugSchema, input)).toEqual({ ok: true, data: cleaned });
  });

  it.each(["", "a", "ab", "a".repeat(51), "a".repeat(63), "-abc", "abc-", "a_b", "ação", "a b c", "ab\u00e7"])("refuses %j", (input) => {
    expect(errorOf(workspaceSlugSchema, input)).toBe(SLUG);
  });
});

describe("masterPasswordSchema counts Unicode scalars", () => {
  it.each([
    ["a".repeat(12), true],
    ["a".repeat(11), false],
    ["😀".repeat(12), true],
    // Six emoji are twelve UTF-16 units but only six characters.
    ["😀".repeat(6), false],
    ["            ", true],
  ])("%j passes: %s", (input, ok) => {
    expect(validateInput(masterPasswordSchema, input).ok).toBe(ok);
    if (!ok) expect(errorOf(masterPasswordSchema, input)).toBe(MASTER);
  });
});

describe("loginSchema", () => {
  const base = { email: "a@b.co", password: "x" };
  it.each([
    [{ ...base }, null],
    [{ ...base, tenantSlug: "" }, null],
    [{ ...base, tenantSlug: "acme" }, null],
    // A sign-in reaches workspaces whose address is a full DNS label; registration keeps 50.
    [{ ...base, tenantSlug: "a".repeat(51) }, null],
    [{ ...base, tenantSlug: "a".repeat(63) }, null],
    [{ ...base, tenantSlug: "a".repeat(64) }, SIGN_IN_SLUG],
    [{ ...base, tenantSlug: "ab" }, SIGN_IN_SLUG],
    [{ ...base, tenantSlug: "a-" }, SIGN_IN_SLUG],
    [{ ...base, tenantSlug: "   " }, SIGN_IN_SLUG],
    [{ ...base, tenantSlug: "a_b" }, SIGN_IN_SLUG],
    [{ ...base, password: "" }, "Informe a senha mestra"],
    [{ ...base, email: "x" }, EMAIL],
    [{ email: "", password: "" }, EMAIL],
  ])("%j -> %j", (value, message) => {
    expect(errorOf(loginSchema, value)).toBe(message);
  });

  it("does not trim the password", () => {
    const r = validateInput(loginSchema, { email: "A@B.CO", password: "  pw  ", tenantSlug: " ACME " });
    expect(r).toEqual({ ok: true, data: { email: "a@b.co", password: "  pw  ", tenantSlug: "acme" } });
  });
});

describe("short code schemas", () => {
  it.each([
    [twoFactorCodeSchema, { token: " 123456 " }, null],
    [twoFactorCodeSchema, { token: "12345678" }, null],
    [twoFactorCodeSchema, { token: "12345" }, "O código tem de 6 a 8 números"],
    [twoFactorCodeSchema, { token: "123456789" }, "O código tem de 6 a 8 números"],
    [twoFactorCodeSchema, { token: "12 3456" }, "O código tem de 6 a 8 números"],
    [emailCodeSchema, { code: "1234-5678" }, null],
    [emailCodeSchema, { code: " 1234 5678 " }, null],
    [emailCodeSchema, { code: "1234567" }, "Digite o código de 8 dígitos que enviamos por e-mail"],
    [emailCodeSchema, { code: "1234-567a" }, "Digite o código de 8 dígitos que enviamos por e-mail"],
    [unlockSchema, { password: " " }, null],
    [unlockSchema, { password: "" }, "Informe a senha mestra"],
    [lanUserNameSchema, { name: " abc " }, null],
    [lanUserNameSchema, { name: "a" + "b".repeat(39) }, null],
    [lanUserNameSchema, { name: "a" + "b".repeat(40) }, "Use 3 a 40 letras minúsculas, números e _, começando por letra"],
    [lanUserNameSchema, { name: "ab" }, "Use 3 a 40 letras minúsculas, números e _, começando por letra"],
    [lanUserNameSchema, { name: "1abc" }, "Use 3 a 40 letras minúsculas, números e _, começando por letra"],
    [lanUserNameSchema, { name: "Abc" }, "Use 3 a 40 letras minúsculas, números e _, começando por letra"],
    [folderNameSchema, { name: "   " }, "Dê um nome à pasta"],
    [folderNameSchema, { name: "x".repeat(200) }, null],
    [folderNameSchema, { name: "x".repeat(201) }, "Nome muito longo"],
    [nameSchema, { name: "" }, "Dê um nome"],
    [nameSchema, { name: ` ${"x".repeat(100)} ` }, null],
    [nameSchema, { name: "x".repeat(101) }, "Até 100 caracteres"],
  ] as const)("%#: %j -> %j", (schema, value, message) => {
    expect(errorOf(schema, value)).toBe(message);
  });

  it("recovery code: lower case with spaces and hyphens passes and comes back cleaned", () => {
    const code = "abcd-efgh ijkl-mnop qrst-uvwx yz01-2345";
    const r = validateInput(recoveryCodeSchema, { code, password: "p".repeat(12), confirm: "p".repeat(12) });
    expect(r.ok && r.data.code).toBe("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  });

  it.each([
    [{ code: "A".repeat(31), password: "p".repeat(12), confirm: "p".repeat(12) }, "O código tem 32 letras e números (8 grupos de 4)"],
    [{ code: "A".repeat(31) + "_", password: "p".repeat(12), confirm: "p".repeat(12) }, "O código tem 32 letras e números (8 grupos de 4)"],
    [{ code: "A".repeat(32), password: "p".repeat(11), confirm: "p".repeat(11) }, MASTER],
    [{ code: "A".repeat(32), password: "p".repeat(12), confirm: "q".repeat(12) }, "As senhas não conferem"],
  ])("recovery %#", (value, message) => {
    expect(errorOf(recoveryCodeSchema, value)).toBe(message);
  });
});

describe("registerSchema", () => {
  const pw = "Correto-Cavalo-9";
  const ok = { name: "Ana", email: "ana@acme.com", company: "Acme", slug: "acme", password: pw, confirm: pw };

  it.each([
    [{ name: "", email: "", company: "", slug: "", password: "", confirm: "" }, "Informe seu nome"],
    [{ ...ok, name: "x".repeat(121) }, "Texto longo demais: no máximo 120 caracteres"],
    [{ ...ok, company: " A " }, "Informe o nome da empresa"],
    [{ ...ok, slug: "a".repeat(51) }, SLUG],
    [{ ...ok, password: "curta12345", confirm: "outra" }, MASTER],
    [{ ...ok, confirm: pw + "x" }, "As senhas não conferem"],
    [{ ...ok, hint: "x".repeat(121) }, "Texto longo demais: no máximo 120 caracteres"],
  ])("%# reports %j", (value, message) => {
    expect(errorOf(registerSchema, value)).toBe(message);
  });

  it.each([
    // The hint must not hold the password, nor be a piece of it, whatever the letter case.
    [pw, "A dica não pode conter a senha"],
    [`minha senha é ${pw}!`, "A dica não pode conter a senha"],
    [`  ${pw.toUpperCase()}  `, "A dica não pode conter a senha"],
    [pw.toLowerCase(), "A dica não pode conter a senha"],
    ["Correto-Cavalo", "A dica não pode conter a senha"],
    ["  CAVALO ", "A dica não pode conter a senha"],
    ["c", "A dica não pode conter a senha"],
    [pw.slice(0, -1), "A dica não pode conter a senha"],
    ["um bicho e um número", null],
    ["Cavalo Correto", null],
    ["", null],
    [undefined, null],
  ])("hint %j -> %j", (hint, message) => {
    expect(errorOf(registerSchema, { ...ok, hint })).toBe(message);
  });

  it("hands back cleaned values", () => {
    const r = validateInput(registerSchema, { ...ok, name: " Ana ", email: " ANA@ACME.COM", slug: " ACME ", hint: " dica " });
    expect(r).toEqual({ ok: true, data: { ...ok, name: "Ana", email: "ana@acme.com", slug: "acme", hint: "dica" } });
  });
});

describe("localVaultSchema", () => {
  const pw = "p".repeat(12);
  it.each([
    [{ email: "a@b.co", password: pw, confirm: pw }, null],
    [{ email: "a@b.co", name: "x".repeat(120), password: pw, confirm: pw }, null],
    [{ email: "a@b.co", name: "x".repeat(121), password: pw, confirm: pw }, "Texto longo demais: no máximo 120 caracteres"],
    [{ email: "a@b.co", password: pw, confirm: pw + " " }, "As senhas não conferem"],
    [{ email: "bad", password: "", confirm: "x" }, EMAIL],
  ])("%# -> %j", (value, message) => {
    expect(errorOf(localVaultSchema, value)).toBe(message);
  });
});

describe("postgresSchema", () => {
  const ok = { host: "db.local", port: "5432", database: "tessary", user: "app", password: "", sslmode: "require", ca: "" };
  it.each([
    [ok, null],
    [{ ...ok, host: "[::1]" }, null],
    [{ ...ok, host: "  " }, "Informe o servidor"],
    [{ ...ok, host: "db local" }, "Servidor inválido (nome ou IP)"],
    [{ ...ok, host: "db/x" }, "Servidor inválido (nome ou IP)"],
    [{ ...ok, port: "" }, "Porta inválida"],
    [{ ...ok, port: "0" }, "Porta inválida"],
    [{ ...ok, port: "65536" }, "Porta inválida"],
    [{ ...ok, port: "65535" }, null],
    [{ ...ok, port: "5432.5" }, "Use um número inteiro"],
    [{ ...ok, port: "porta" }, "Informe um número"],
    [{ ...ok, database: "" }, "Informe o banco"],
    [{ ...ok, database: "d".repeat(64) }, "Texto longo demais: no máximo 63 caracteres"],
    [{ ...ok, user: " " }, "Informe o usuário"],
    [{ ...ok, user: "u".repeat(64) }, "Texto longo demais: no máximo 63 caracteres"],
    [{ ...ok, password: "p".repeat(257) }, "Texto longo demais: no máximo 256 caracteres"],
    [{ ...ok, sslmode: "prefer" }, 'Opção inválida: use "disable" | "require" | "verify-ca" | "verify-full"'],
  ])("%# -> %j", (value, message) => {
    expect(errorOf(postgresSchema, value)).toBe(message);
  });

  it("turns the port into a number", () => {
    const r = validateInput(postgresSchema, ok);
    expect(r.ok && r.data.port).toBe(5432);
  });
});

describe("exportSchema", () => {
  it.each([
    [{ format: "json" }, null],
    [{ format: "json_protected", password: "12345678" }, null],
    [{ format: "json_protected", password: "1234567" }, "A senha do arquivo precisa de pelo menos 8 caracteres"],
    [{ format: "json_protected", password: "😀😀😀😀" }, "A senha do arquivo precisa de pelo menos 8 caracteres"],
    [{ format: "csv" }, "Valor inválido"],
  ])("%j -> %j", (value, message) => {
    expect(errorOf(exportSchema, value)).toBe(message);
  });
});

describe("itemSchema", () => {
  const login = { Type: 1, Name: "Banco" };
  it.each([
    [login, null],
    [{ ...login, Name: "  " }, "Dê um nome ao item"],
    [{ ...login, Type: 6 }, "Número grande demais: no máximo 5"],
    [{ ...login, Type: 0 }, "Número pequeno demais: no mínimo 1"],
    [{ ...login, Type: 1.5 }, "Use um número inteiro"],
    [{ ...login, Notes: null }, null],
    [{ ...login, Notes: "n".repeat(10001) }, "Notas muito longas"],
    [{ ...login, Login: { Uris: [{ Uri: "meu banco" }] } }, "Site inválido"],
    [{ ...login, Login: { Uris: [{ Uri: "https://meu banco" }] } }, null],
    [{ ...login, Login: { Uris: [{ Uri: "HTTPS://x.com" }, { Uri: null }, {}, { Uri: "" }, { Uri: "x.com" }] } }, null],
    [{ ...login, Login: null }, null],
    [{ ...login, Card: { ExpMonth: "00" } }, "Mês de validade entre 1 e 12"],
    [{ ...login, Card: { ExpMonth: "13" } }, "Mês de validade entre 1 e 12"],
    [{ ...login, Card: { ExpMonth: "7", ExpYear: "29", Code: "123" } }, null],
    [{ ...login, Card: { ExpMonth: "07", ExpYear: "2029", Code: "1234" } }, null],
    [{ ...login, Card: { ExpMonth: "12", ExpYear: "", Code: null } }, "Informe o ano de validade"],
    [{ ...login, Card: { ExpMonth: "12", Code: null } }, "Informe o ano de validade"],
    [{ ...login, Card: { ExpMonth: "", ExpYear: "", Code: null } }, null],
    [{ ...login, Card: { ExpYear: "202" } }, "Ano de validade com 2 ou 4 dígitos"],
    [{ ...login, Card: { Code: "12" } }, "Código de segurança com 3 ou 4 dígitos"],
    [{ Type: 5, Name: "2FA" }, "Informe a chave do código"],
    [{ Type: 5, Name: "2FA", Authenticator: { Totp: "   " } }, "Informe a chave do código"],
    [{ Type: 5, Name: "2FA", Authenticator: { Totp: "JBSWY3DP" } }, null],
  ])("%# %j -> %j", (value, message) => {
    expect(errorOf(itemSchema, value)).toBe(message);
  });

  it("keeps the keys it does not check", () => {
    const item = { Type: 1, Name: " Banco ", Favorite: true, Login: { Username: "ana", Uris: [{ Uri: "x.com", Match: null }] } };
    const r = validateInput(itemSchema, item);
    expect(r).toEqual({ ok: true, data: { ...item, Name: "Banco" } });
  });
});

describe("validateInput", () => {
  it("reports the first field before later fields and whole-form rules", () => {
    expect(errorOf(registerSchema, { name: "A", email: "bad", company: "", slug: "", password: "", confirm: "x" })).toBe(EMAIL);
  });

  it("never throws and falls back to a general message", () => {
    const throwing = z.string().transform(() => {
      throw new Error("boom");
    });
    expect(validateInput(throwing, "x")).toEqual({ ok: false, error: "Dados inválidos" });
    const silent = z.string().refine(() => false, { error: "" });
    expect(validateInput(silent, "x")).toEqual({ ok: false, error: "Dados inválidos" });
  });
});

describe("checkPasswordHint", () => {
  const pw = "Cavalo-Correto-Bateria";
  it.each([
    ["Cavalo-Correto", pw, "A dica não pode conter a senha mestra"],
    ["lembra: CAVALO-CORRETO-BATERIA!", pw, "A dica não pode conter a senha mestra"],
    ["  bateria  ", pw, "A dica não pode conter a senha mestra"],
    ["ÁGUA", "água-de-coco-gelada", "A dica não pode conter a senha mestra"],
    ["d".repeat(51), pw, "A dica pode ter no máximo 50 caracteres"],
    ["ç".repeat(50), pw, null],
    ["um bicho e um adjetivo", pw, null],
    ["   ", pw, null],
    ["", pw, null],
    ["qualquer", "", null],
  ])("%j with %j -> %j", (hint, password, message) => {
    expect(checkPasswordHint(hint, password)).toBe(message);
  });
});
