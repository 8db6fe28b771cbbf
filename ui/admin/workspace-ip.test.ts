// @vitest-environment node
import { describe, expect, it } from "vitest";
import { addIpEntry, hasUnsavedIpChanges, ipCovered, ipv4Value, maxIpEntries } from "./ip";
import { brandingForm, brandingPayload, checkWorkspaceForm, contrastRatio, tenantUpdate } from "./workspace";

describe("brandingPayload", () => {
  const branding = {
    brandName: "Acme",
    colors: { primary: "#2a31d8" },
    fonts: { heading: "Georgia, serif" },
    fontSizes: { base: 15 },
    scope: "full",
    logo: "data:image/png;base64,AAA",
    logoDark: "https://cdn/acme-dark.svg",
    logoLight: "https://cdn/acme-light.svg",
    favicon: "https://cdn/f.ico",
  };
  const tenant = { name: "Acme Ltda", slug: "acme", settings: { branding, locale: "pt-BR" } };

  it("a language-only save keeps the logos and every field the form does not edit", () => {
    const body = tenantUpdate(brandingForm(tenant), tenant);
    expect(body).toStrictEqual({
      name: "Acme Ltda",
      settings: {
        locale: "pt-BR",
        branding: { ...branding, fonts: { heading: "Georgia, serif" }, fontSizes: { base: 15 } },
      },
    });
  });
  it.each([
    ["a cleared colour set gives null", { colors: {} }, { colors: null }],
    ["blank fonts give null", { fontHeading: "", fontBody: "" }, { fonts: null }],
    ["only the set font is sent", { fontHeading: "", fontBody: "Arial, Helvetica, sans-serif" }, { fonts: { body: "Arial, Helvetica, sans-serif" } }],
    ["sizes become numbers; blanks are dropped", { fontSizeBase: " ", fontSizeScale: "1.5" }, { fontSizes: { scale: 1.5 } }],
    ["the brand name is trimmed", { brandName: "  Cofre  " }, { brandName: "Cofre" }],
  ])("%s", (_, change, expected) => {
    const payload = brandingPayload({ ...brandingForm(tenant), ...change }, branding);
    expect(payload).toMatchObject({ ...expected, logo: branding.logo, logoDark: branding.logoDark, logoLight: branding.logoLight });
  });
  it("a tenant without branding sends the empty form as nulls and the default scope", () => {
    expect(brandingPayload(brandingForm({ name: "X" }), undefined)).toStrictEqual({
      brandName: "",
      colors: null,
      fonts: null,
      fontSizes: null,
      scope: "app-only",
    });
  });
});

describe("checkWorkspaceForm", () => {
  const ok = brandingForm({ name: "Acme" });
  it.each([
    [{}, null],
    [{ name: "   " }, "Dê um nome ao workspace"],
    [{ name: "a".repeat(256) }, "Até 255 caracteres"],
    [{ brandName: "b".repeat(101) }, "Nome exibido com até 100 caracteres"],
    [{ colors: { primary: "red" } }, "Use uma cor no formato #RRGGBB"],
    [{ colors: { primary: "#ABCdef" } }, null],
    [{ fontSizeBase: "9" }, "Tamanho base entre 10 e 24 px"],
    [{ fontSizeScale: "2.5" }, "Escala entre 1 e 2"],
    [{ fontSizeScale: "" }, null],
    [{ scope: "tudo" }, "Dados inválidos"],
  ])("%j → %s", (change, message) => {
    expect(checkWorkspaceForm({ ...ok, ...change })).toBe(message);
  });
});

it.each([
  ["#ffffff", 1],
  ["#465fff", 4.87],
  ["1d2939", 14.74],
  ["azul", 21],
])("contrast of %s against white ≈ %d", (color, ratio) => {
  expect(contrastRatio(color, "#ffffff")).toBeCloseTo(ratio, 1);
});

describe("ipv4Value", () => {
  it.each([
    ["10.0.0.7", 167772167],
    ["255.255.255.255", 4294967295],
    ["256.0.0.1", null],
    ["10.0.0", null],
    ["10.0.0.0.1", null],
    ["1.2.3.0x4", null],
    ["2804:abcd::1", null],
  ])("%s → %s", (text, value) => {
    expect(ipv4Value(text)).toBe(value);
  });
});

describe("ipCovered", () => {
  const e = (...cidrs: string[]) => cidrs.map((cidr) => ({ cidr }));
  it.each([
    ["10.0.0.7", e("10.0.0.0/24", "2804:abcd::/32"), "covered"],
    ["10.0.5.9", e("10.0.0.0/16"), "covered"],
    ["10.0.0.7", e("10.0.0.7"), "covered"],
    ["0.0.0.1", e("0.0.0.0/0"), "covered"],
    ["10.0.0.7", e("192.168.0.0/16", "2804:abcd::/32"), "unknown"],
    ["10.0.0.7", e("192.168.0.0/16"), "outside"],
    ["10.0.1.0", e("10.0.0.0/24"), "outside"],
    ["10.0.0.7", e("10.0.0.0/33"), "unknown"],
    ["10.0.0.7", e("10.0.0.0/33", "10.0.0.0/8"), "covered"],
    ["10.0.0.7", [], "outside"],
    ["2804:abcd::1", e("2804:abcd::1"), "covered"],
    ["2804:abcd::1", e("2804:abcd::/32"), "unknown"],
    ["2804:abcd::1", [], "unknown"],
  ])("%s in %j → %s", (ip, entries, coverage) => {
    expect(ipCovered(ip, entries)).toBe(coverage);
  });
});

describe("addIpEntry", () => {
  const full = Array.from({ length: maxIpEntries }, (_, i) => ({ cidr: `10.0.${Math.floor(i / 256)}.${i % 256}` }));
  it.each([
    [[], { cidr: "  200.0.0.0/24 ", label: " SP " }, { entries: [{ cidr: "200.0.0.0/24", label: "SP" }] }],
    [[], { cidr: "2804:abcd::/32", label: "" }, { entries: [{ cidr: "2804:abcd::/32" }] }],
    [[{ cidr: "200.0.0.0/24" }], { cidr: "200.0.0.0/24 ", label: "" }, { error: "Essa faixa já está na lista" }],
    [[], { cidr: "  ", label: "" }, { error: "Informe um IP ou faixa CIDR" }],
    [[], { cidr: "1".repeat(65), label: "" }, { error: "Faixa longa demais" }],
    [[], { cidr: "meu-ip", label: "" }, { error: "Use um IP (200.0.0.1) ou CIDR (200.0.0.0/24, 2804:abcd::/32)" }],
    [[], { cidr: "10.0.0.0/1234", label: "" }, { error: "Use um IP (200.0.0.1) ou CIDR (200.0.0.0/24, 2804:abcd::/32)" }],
    [[], { cidr: "10.0.0.1", label: "r".repeat(81) }, { error: "Rótulo com até 80 caracteres" }],
    [full, { cidr: "11.0.0.1", label: "" }, { error: "Até 200 faixas" }],
  ])("%#", (entries, typed, result) => {
    expect(addIpEntry(entries, typed)).toStrictEqual(result);
  });
  it("takes the 200th entry", () => {
    expect("entries" in addIpEntry(full.slice(1), { cidr: "11.0.0.1", label: "" })).toBe(true);
  });
});

describe("hasUnsavedIpChanges", () => {
  const saved = { enabled: true, entries: [{ cidr: "a" }, { cidr: "b", label: "" }] };
  it.each([
    [{ enabled: true, entries: [{ cidr: "a", label: "" }, { cidr: "b" }] }, false],
    [{ enabled: false, entries: saved.entries }, true],
    [{ enabled: true, entries: [{ cidr: "b" }, { cidr: "a" }] }, true],
    [{ enabled: true, entries: [{ cidr: "a" }] }, true],
    [{ enabled: true, entries: [{ cidr: "a", label: "x" }, { cidr: "b" }] }, true],
  ])("%j → %s", (working, dirty) => {
    expect(hasUnsavedIpChanges(working, saved)).toBe(dirty);
  });
  it("nothing is unsaved before a load", () => {
    expect(hasUnsavedIpChanges({ enabled: true, entries: [] }, null)).toBe(false);
  });
});
