// @vitest-environment node
import { describe, expect, it } from "vitest";
import { validateInput } from "../validation";
import {
  buildOtpauthAddress,
  decodeBase64Url,
  encodeBase32,
  entryFromForm,
  formFromEntry,
  isBase32,
  normalizeBase32,
  parseMigrationAddress,
  parseOtpauthAddress,
  parseTotpQrText,
  readVarint,
  storedTotpFromEntry,
  totpEntryFromStored,
  totpFormSchema,
  type TotpEntry,
} from "./index";

// Protocol Buffers writer for fixtures only.
function varint(value: number): number[] {
  const out: number[] = [];
  let v = value;
  while (v > 0x7f) {
    out.push((v & 0x7f) | 0x80);
    v = Math.floor(v / 128);
  }
  out.push(v);
  return out;
}
const bytesField = (field: number, data: number[]) => [...varint((field << 3) | 2), ...varint(data.length), ...data];
const varintField = (field: number, value: number) => [...varint(field << 3), ...varint(value)];
const text = (s: string) => [...new TextEncoder().encode(s)];

interface Account {
  secret?: number[];
  name?: string;
  issuer?: string;
  algorithm?: number;
  digits?: number;
  type?: number;
  extra?: number[];
}
function account(a: Account): number[] {
  return [
    ...(a.secret ? bytesField(1, a.secret) : []),
    ...(a.name !== undefined ? bytesField(2, text(a.name)) : []),
    ...(a.issuer !== undefined ? bytesField(3, text(a.issuer)) : []),
    ...(a.algorithm !== undefined ? varintField(4, a.algorithm) : []),
    ...(a.digits !== undefined ? varintField(5, a.digits) : []),
    ...(a.type !== undefined ? varintField(6, a.type) : []),
    ...(a.extra ?? []),
  ];
}
function base64(bytes: number[]): string {
  return btoa(String.fromCharCode(...bytes));
}
function migration(payload: number[], urlSafe = false): string {
  let data = base64(payload);
  if (urlSafe) data = data.replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return `otpauth-migration://offline?data=${encodeURIComponent(data)}`;
}
const secretBytes = [0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x21, 0xde, 0xad, 0xbe, 0xef]; // "JBSWY3DPEHPK3PXP"

describe("base32", () => {
  it.each([
    [[], ""],
    [[0x66], "MY"],
    [[0x66, 0x6f], "MZXQ"],
    [[0x66, 0x6f, 0x6f], "MZXW6"],
    [[0x66, 0x6f, 0x6f, 0x62], "MZXW6YQ"],
    [[0x66, 0x6f, 0x6f, 0x62, 0x61], "MZXW6YTB"],
    [[0x66, 0x6f, 0x6f, 0x62, 0x61, 0x72], "MZXW6YTBOI"],
    [secretBytes, "JBSWY3DPEHPK3PXP"],
  ])("encodes %j without padding", (bytes, expected) => {
    expect(encodeBase32(new Uint8Array(bytes))).toBe(expected);
  });

  it.each([
    [" jbsw y3dp\tehpk ", "JBSWY3DPEHPK", true],
    ["JBSWY3DP====", "JBSWY3DP", true],
    ["JBS=WY3DP", "JBS=WY3DP", false],
    ["   ", "", false],
    ["JBSWY3D1", "JBSWY3D1", false],
  ])("normalises %j", (input, normal, valid) => {
    expect(normalizeBase32(input)).toBe(normal);
    expect(isBase32(input)).toBe(valid);
  });

  it.each([
    ["+/+/", [0xfb, 0xff, 0xbf]],
    ["-_-_", [0xfb, 0xff, 0xbf]],
    ["SGk", [0x48, 0x69]],
    ["SG\nk=", [0x48, 0x69]],
  ])("decodes Base64 %j", (input, expected) => {
    expect([...decodeBase64Url(input)]).toEqual(expected);
  });
  it("refuses text that is not Base64", () => {
    expect(() => decodeBase64Url("a$b")).toThrow();
    expect(() => decodeBase64Url("abcde")).toThrow();
  });
});

describe("readVarint", () => {
  it.each<[number[], number, number]>([
    [[0x00], 0, 1],
    [[0x96, 0x01], 150, 2],
    [[0xff, 0xff, 0xff, 0xff, 0x0f], 0xffffffff, 5],
    // Bits above 32 are dropped.
    [[0x80, 0x80, 0x80, 0x80, 0x10], 0, 5],
    [[0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01], 1, 10],
  ])("%j", (bytes, value, next) => {
    expect(readVarint(new Uint8Array(bytes), 0)).toEqual({ value, next });
  });
  it.each([
    [[0x80], "varint truncated"],
    [[], "varint truncated"],
    [Array(10).fill(0x80), "varint overflow"],
  ])("%j fails", (bytes, message) => {
    expect(() => readVarint(new Uint8Array(bytes), 0)).toThrow(message);
  });
});

describe("single-account address", () => {
  const base: Partial<TotpEntry> = { type: "totp", algorithm: "SHA1", digits: 6, period: 30 };
  it.each<[string, Partial<TotpEntry>]>([
    ["OTPAUTH://TOTP/Site:ana?secret=jbsw%20y3dp", { ...base, label: "Site:ana", issuer: "Site", accountName: "ana", secret: "JBSWY3DP" }],
    ["otpauth://totp/Site:ana?secret=JBSWY3DP&issuer=Outro", { issuer: "Outro", accountName: "ana" }],
    ["otpauth://totp/a:b:c?secret=JBSWY3DP", { issuer: "a", accountName: "b:c" }],
    ["otpauth://totp/ana?secret=JBSWY3DP", { issuer: null, accountName: "ana" }],
    ["otpauth://totp/Meu%20Banco:ana%40x.com?secret=JBSWY3DP", { issuer: "Meu Banco", accountName: "ana@x.com" }],
    ["otpauth://totp/:ana?secret=JBSWY3DP&issuer=", { issuer: null, accountName: "ana" }],
    ["otpauth://totp/x?secret=JBSWY3DP&issuer=A+B", { issuer: "A B" }],
    ["otpauth://totp/x?secret=JBSWY3DP====", { secret: "JBSWY3DP" }],
    ["otpauth://totp/x?secret=JBSWY3DP&digits=0&period=0", { digits: 6, period: 30 }],
    ["otpauth://totp/x?secret=JBSWY3DP&digits=abc", { digits: 6 }],
    ["otpauth://totp/x?secret=JBSWY3DP&digits=6.5", { digits: 6 }],
    ["otpauth://totp/x?secret=JBSWY3DP&digits=10&period=60", { digits: 10, period: 60 }],
    ["otpauth://totp/x?secret=JBSWY3DP&algorithm=md5", { algorithm: "SHA1" }],
    ["otpauth://totp/x?secret=JBSWY3DP&algorithm=sha1", { algorithm: "SHA1" }],
    ["otpauth://totp/x?secret=JBSWY3DP&algorithm=sha256", { algorithm: "SHA256" }],
    ["otpauth://totp/x?secret=JBSWY3DP&algorithm=Sha512", { algorithm: "SHA512" }],
  ])("%s", (address, expected) => {
    expect(parseOtpauthAddress(address)).toMatchObject(expected);
  });

  it.each([
    ["otpauth://totp/x?issuer=A", "QR Code sem campo 'secret'"],
    ["otpauth://totp/x?secret=", "QR Code sem campo 'secret'"],
    ["otpauth://totp/x?secret=AB%3DCD", "Secret do QR não é Base32 válido"],
    ["otpauth://totp/x?secret=ABC1", "Secret do QR não é Base32 válido"],
    ["otpauth://hotp/x?secret=ABCD", "Não é uma URI TOTP válida (otpauth://totp/...)"],
    ["otpauth://totp/%E0%A4%A?secret=ABCD", "codificação inválida"],
  ])("%s fails", (address, message) => {
    expect(() => parseOtpauthAddress(address)).toThrow(message);
  });
});

describe("QR text dispatch", () => {
  it.each([
    ["  otpauth://hotp/x?secret=ABCD", "Tokens HOTP ainda não são suportados. Use TOTP."],
    ["https://exemplo.com.br/2fa", "QR Code não contém uma URI otpauth válida."],
    ["", "QR Code não contém uma URI otpauth válida."],
  ])("%j fails", (input, message) => {
    expect(() => parseTotpQrText(input)).toThrow(message);
  });
  it("gives the single entry of an address, after surrounding space", () => {
    expect(parseTotpQrText("  otpauth://totp/S:a?secret=ABCD \n")).toHaveLength(1);
  });
});

describe("batch export", () => {
  const totp = (name: string, change: Partial<Account> = {}) => bytesField(1, account({ secret: secretBytes, name, type: 2, ...change }));

  it("reads accounts in order, dropping HOTP ones, from URL-safe unpadded data", () => {
    const payload = [
      ...totp("Site:ana"),
      ...bytesField(1, account({ secret: secretBytes, name: "contador", type: 1 })),
      ...totp("bia@x.com", { issuer: "Mail", algorithm: 2, digits: 2 }),
      ...varintField(2, 1), // version
      ...varintField(3, 1), // batch size
      ...bytesField(9, [1, 2, 3]),
    ];
    // Make sure the fixture really carries the URL-safe letters.
    const address = migration([...payload, ...bytesField(10, [0xfb, 0xff, 0xbf])], true);
    expect(address).toMatch(/[-_]/);
    const entries = parseMigrationAddress(address);
    expect(entries).toEqual([
      { type: "totp", label: "Site:ana", issuer: "Site", accountName: "ana", secret: "JBSWY3DPEHPK3PXP", algorithm: "SHA1", digits: 6, period: 30 },
      {
        type: "totp",
        label: "bia@x.com",
        issuer: "Mail",
        accountName: "bia@x.com",
        secret: "JBSWY3DPEHPK3PXP",
        algorithm: "SHA256",
        digits: 8,
        period: 30,
      },
    ]);
    expect(parseTotpQrText(address)).toEqual(entries);
  });

  it.each<[string, Partial<Account>, Partial<TotpEntry> | null]>([
    ["algorithm code 4", { algorithm: 4 }, { algorithm: "SHA1" }],
    ["algorithm code 3", { algorithm: 3 }, { algorithm: "SHA512" }],
    ["digit code 0", { digits: 0 }, { digits: 6 }],
    ["type absent means TOTP", { type: undefined }, { accountName: "n" }],
    ["issuer field keeps the name whole", { name: "Site:ana", issuer: "Site" }, { issuer: "Site", accountName: "Site:ana" }],
    ["colon split trims and empties", { name: " : ana " }, { issuer: null, accountName: "ana", label: " : ana " }],
    ["no name", { name: "" }, { issuer: null, accountName: null, label: "" }],
    ["invalid UTF-8 becomes the replacement character", { name: undefined, extra: bytesField(2, [0x41, 0xff]) }, { accountName: "A\uFFFD" }],
    ["known field of another wire type is skipped", { extra: [...varint((2 << 3) | 0), 5] }, { accountName: "n" }],
    ["empty secret", { secret: [] }, null],
    ["unknown wire type inside the account", { extra: [(7 << 3) | 3] }, null],
    ["truncated varint inside the account", { extra: [(4 << 3) | 0, 0x80] }, null],
  ])("account: %s", (_label, change, expected) => {
    const payload = [...totp("n", change), ...totp("other")];
    const entries = parseMigrationAddress(migration(payload));
    if (expected === null) expect(entries.map((e) => e.label)).toEqual(["other"]);
    else expect(entries[0]).toMatchObject(expected);
  });

  it.each([
    ["only HOTP", migration(bytesField(1, account({ secret: secretBytes, name: "c", type: 1 }))), "Nenhuma conta TOTP encontrada na migração."],
    ["not a migration", "otpauth://totp/x", "Não é uma URI de migração (otpauth-migration://)"],
    ["no data", "otpauth-migration://offline?x=1", "URI de migração sem parâmetro 'data'"],
    ["empty data", "otpauth-migration://offline?data=", "URI de migração sem parâmetro 'data'"],
    ["top-level wire type 3", migration([...totp("a"), (4 << 3) | 3]), "Wire type desconhecido: 3"],
    ["top-level truncated varint", migration([...totp("a"), 0x80]), "varint truncated"],
    ["top-level overlong varint", migration([...totp("a"), ...Array(10).fill(0xff)]), "varint overflow"],
  ])("payload: %s fails", (_label, address, message) => {
    expect(() => parseMigrationAddress(address)).toThrow(message);
  });

  it("ends quietly at a skip that runs past the end, keeping what it read", () => {
    const entries = parseMigrationAddress(migration([...totp("a"), ...varint((9 << 3) | 1), 1, 2]));
    expect(entries.map((e) => e.label)).toEqual(["a"]);
    const short = [...varint((1 << 3) | 2), ...varint(200), ...account({ secret: secretBytes, name: "cut" })];
    expect(parseMigrationAddress(migration(short)).map((e) => e.label)).toEqual(["cut"]);
  });
});

describe("stored values", () => {
  const entry = (change: Partial<TotpEntry> = {}): TotpEntry => ({
    type: "totp",
    label: "",
    issuer: null,
    accountName: null,
    secret: "JBSWY3DP",
    algorithm: "SHA1",
    digits: 6,
    period: 30,
    ...change,
  });
  it.each<[string, TotpEntry, string]>([
    ["bare secret for the defaults", entry(), "JBSWY3DP"],
    ["issuer only keeps the colon", entry({ issuer: "Site" }), "otpauth://totp/Site:?secret=JBSWY3DP&issuer=Site&algorithm=SHA1&digits=6&period=30"],
    ["account only", entry({ accountName: "ana@x.com" }), "otpauth://totp/:ana%40x.com?secret=JBSWY3DP&issuer=&algorithm=SHA1&digits=6&period=30"],
    ["other digits", entry({ digits: 8 }), "otpauth://totp/:?secret=JBSWY3DP&issuer=&algorithm=SHA1&digits=8&period=30"],
    [
      "encodings",
      entry({ issuer: "Meu Banco (PJ)", accountName: "a b", algorithm: "SHA256" }),
      "otpauth://totp/Meu%20Banco%20(PJ):a%20b?secret=JBSWY3DP&issuer=Meu+Banco+%28PJ%29&algorithm=SHA256&digits=6&period=30",
    ],
  ])("%s", (_label, value, stored) => {
    expect(storedTotpFromEntry(value)).toBe(stored);
  });

  it("reads back what it stores", () => {
    const original = entry({ issuer: "Meu Banco", accountName: "ana:pj", algorithm: "SHA512", digits: 8, period: 60 });
    expect(totpEntryFromStored(storedTotpFromEntry(original))).toMatchObject({ ...original, label: "Meu Banco:ana:pj" });
  });

  it.each<[string | null, Partial<TotpEntry>]>([
    [null, {}],
    ["", {}],
    ["jbsw y3dp", { secret: "jbsw y3dp" }],
    ["OTPAUTH://hotp/x?secret=A", {}],
    ["otpauth://totp/x", {}],
    [" otpauth://totp/S:a?secret=abcd", { issuer: "S", accountName: "a", secret: "ABCD" }],
  ])("entry from stored %j", (value, expected) => {
    expect(totpEntryFromStored(value)).toEqual(expected.secret && Object.keys(expected).length > 1 ? expect.objectContaining(expected) : expected);
  });

  it("builds with defaults for absent parameters", () => {
    expect(buildOtpauthAddress("A", "b", "abcd ef")).toBe("otpauth://totp/A:b?secret=ABCDEF&issuer=A&algorithm=SHA1&digits=6&period=30");
  });
});

describe("manual form", () => {
  const form = formFromEntry({ secret: "jbsw y3dp", issuer: " Site ", accountName: "ana" });
  it.each<[string, Partial<typeof form>, string]>([
    ["empty key", { secret: "  " }, "Informe a chave"],
    ["key with other letters", { secret: "ABC1" }, "A chave deve ter só letras A–Z e números 2–7"],
    ["key with inner padding", { secret: "AB=CD" }, "A chave deve ter só letras A–Z e números 2–7"],
    ["digits 10", { digits: "10" }, "6 a 8 dígitos"],
    ["empty digits", { digits: "" }, "6 a 8 dígitos"],
    ["period 10", { period: "10" }, "Período entre 15 e 120 s"],
    ["empty period", { period: " " }, "Período entre 15 e 120 s"],
    ["key first", { secret: "", period: "1" }, "Informe a chave"],
  ])("%s", (_label, change, message) => {
    const result = validateInput(totpFormSchema, { ...form, ...change });
    expect(result).toEqual({ ok: false, error: message });
  });

  it.each([
    ["issuer", { issuer: "x".repeat(201) }],
    ["account", { accountName: "x".repeat(201) }],
    ["algorithm", { algorithm: "MD5" }],
    ["fractional digits", { digits: "6.5" }],
    ["letters as period", { period: "abc" }],
  ])("%s refused with a Portuguese message", (_label, change) => {
    const result = validateInput(totpFormSchema, { ...form, ...change });
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.error).not.toMatch(/invalid|expected|too/i);
  });

  it("gives the entry with the label from both names", () => {
    const result = validateInput(totpFormSchema, { ...form, digits: "7", period: "45" });
    if (!result.ok) throw new Error(result.error);
    expect(entryFromForm(result.data)).toEqual({
      type: "totp",
      label: "Site:ana",
      issuer: "Site",
      accountName: "ana",
      secret: "JBSWY3DP",
      algorithm: "SHA1",
      digits: 7,
      period: 45,
    });
  });
  it.each([
    [{ issuer: "", accountName: "ana" }, "ana", null],
    [{ issuer: "Site", accountName: "" }, "Site", "Site"],
    [{ issuer: "", accountName: "" }, "", null],
  ])("label and issuer of %j", (names, label, issuer) => {
    const result = validateInput(totpFormSchema, { ...form, ...names });
    if (!result.ok) throw new Error(result.error);
    expect(entryFromForm(result.data)).toMatchObject({ label, issuer });
  });
});
