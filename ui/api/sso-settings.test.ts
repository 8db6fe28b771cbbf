// @vitest-environment node
import { describe, expect, it } from "vitest";
import { checkSsoSettings, isAllowedSsoAuthority, SSO_AUTHORITY_EXAMPLE, type SsoSettingsForm } from "./sso-settings";

describe("isAllowedSsoAuthority", () => {
  it.each([
    ["https://login.empresa.com.br", true],
    ["HTTPS://login.empresa.com.br/realm", true],
    ["http://localhost", true],
    ["http://localhost:8080/realms/x", true],
    ["http://LOCALHOST:8080", true],
    ["http://127.0.0.1:9000", true],
    ["http://[::1]:9000", true],
    ["http://localhost.example.org", false],
    ["http://localhost.example.org/realm", false],
    ["http://localhost@evil.example", false],
    ["http://127.0.0.1.nip.io", false],
    ["http://login.empresa.com.br", false],
    ["ftp://login.empresa.com.br", false],
    ["https:login.empresa.com.br", false],
    ["login.empresa.com.br", false],
  ])("%s → %s", (address, allowed) => {
    expect(isAllowedSsoAuthority(address)).toBe(allowed);
  });
});

const form: SsoSettingsForm = {
  enabled: true,
  authority: " https://login.empresa.com.br ",
  clientId: " tessary ",
  clientSecret: " segredo ",
  ssoIdentifier: " acme ",
};

describe("checkSsoSettings", () => {
  it("trims authority, client id and identifier but not the secret", () => {
    expect(checkSsoSettings(form)).toStrictEqual({
      ok: true,
      value: { enabled: true, authority: "https://login.empresa.com.br", clientId: "tessary", clientSecret: " segredo ", ssoIdentifier: "acme" },
    });
  });

  it.each([
    ["blank authority", { authority: "   " }, `Informe a URL do provedor (Authority), ex.: ${SSO_AUTHORITY_EXAMPLE}`],
    ["authority that is not an address", { authority: "empresa" }, `Informe a URL do provedor (Authority), ex.: ${SSO_AUTHORITY_EXAMPLE}`],
    ["ftp authority", { authority: "ftp://login.empresa.com.br" }, "Use https:// no provedor"],
    ["http to a host that only begins with localhost", { authority: "http://localhost.example.org" }, "Use https:// no provedor"],
    ["empty client id", { clientId: "  " }, "Informe o Client ID"],
    ["client id over 255", { clientId: "x".repeat(256) }, "Dados inválidos"],
    ["secret over 1024", { clientSecret: "s".repeat(1025) }, "Dados inválidos"],
    ["identifier over 100", { ssoIdentifier: "i".repeat(101) }, "Dados inválidos"],
    ["authority checked before the client id", { authority: "ftp://x", clientId: "" }, "Use https:// no provedor"],
  ] as [string, Partial<SsoSettingsForm>, string][])("%s", (_label, change, message) => {
    expect(checkSsoSettings({ ...form, ...change })).toStrictEqual({ ok: false, message });
  });
});
