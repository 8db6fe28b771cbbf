// @vitest-environment node
import { describe, expect, it } from "vitest";
import { allowedTypes, nextAllowedTypes, onCount, replacePolicy, rotationDays } from "./policies";
import { savedWithSwitch, scimEndpoint, secretMask, ssoBodyOf, ssoFormOf } from "./sso";

describe("policy data", () => {
  it.each([
    [{ days: 45 }, 45],
    [{ days: "60" }, 90],
    [undefined, 90],
    [[30], 90],
  ])("rotation days of %j → %d", (Data, days) => {
    expect(rotationDays({ Type: 2, Enabled: true, Data })).toBe(days);
  });
  it.each([
    [{ allowedTypes: [1, 2] }, [1, 2]],
    [{ types: [3, 1] }, [3, 1]],
    [{ allowedVaultTypes: [4] }, [4]],
    [{ allowedTypes: "1" }, [1, 2, 3, 4]],
    [null, [1, 2, 3, 4]],
  ])("allowed types of %j", (Data, types) => {
    expect(allowedTypes({ Type: 3, Enabled: true, Data })).toStrictEqual(types);
  });
  it.each([
    [[3, 1], 4, [1, 3, 4]],
    [[1, 3, 4], 3, [1, 4]],
    [[3], 3, [3]],
  ])("pressing in %j the type %d gives %j", (current, pressed, next) => {
    expect(nextAllowedTypes(current, pressed)).toStrictEqual(next);
  });
  it("counts the catalogue's policies that are on, and a save replaces its type", () => {
    const list = [
      { Type: 0, Enabled: true },
      { Type: 1, Enabled: false },
      { Type: 42, Enabled: true },
    ];
    expect(onCount(list)).toBe(1);
    expect(onCount(replacePolicy(list, { Type: 1, Enabled: true }))).toBe(2);
  });
});

describe("single sign-on form", () => {
  const record = {
    Enabled: true,
    CallbackUrl: "https://x/cb",
    Data: { Authority: "https://idp.acme.com", ClientId: "tessary", ClientSecret: "***", SsoIdentifier: "acme" },
  };
  it("opens with the mask for a stored secret and sends none while the mask or nothing stands", () => {
    const form = ssoFormOf(record);
    expect(form).toStrictEqual({
      enabled: true,
      authority: "https://idp.acme.com",
      clientId: "tessary",
      clientSecret: secretMask,
      ssoIdentifier: "acme",
    });
    expect(ssoBodyOf(form)).toStrictEqual({ enabled: true, authority: "https://idp.acme.com", clientId: "tessary", ssoIdentifier: "acme" });
    expect(ssoBodyOf({ ...form, clientSecret: "" })).not.toHaveProperty("clientSecret");
    expect(ssoBodyOf({ ...form, clientSecret: "novo", ssoIdentifier: "" })).toStrictEqual({
      enabled: true,
      authority: "https://idp.acme.com",
      clientId: "tessary",
      clientSecret: "novo",
    });
  });
  it("an empty answer gives an empty, switched-off form", () => {
    expect(ssoFormOf({})).toStrictEqual({ enabled: false, authority: "", clientId: "", clientSecret: "", ssoIdentifier: "" });
  });
  it("the switch saves the stored settings with the new value, whatever the form holds", () => {
    expect(ssoBodyOf(savedWithSwitch(record, false))).toStrictEqual({
      enabled: false,
      authority: "https://idp.acme.com",
      clientId: "tessary",
      ssoIdentifier: "acme",
    });
  });
});

describe("scimEndpoint", () => {
  const profiles = [
    { id: "p1", serverUrl: "https://conta.acme.com/" },
    { id: "p2", serverUrl: null },
  ] as never;
  it.each([
    ["p1", "https://conta.acme.com/scim/v2"],
    ["p2", "https://contas.tessary.com.br/scim/v2"],
    [null, "https://contas.tessary.com.br/scim/v2"],
  ])("profile %s", (unlockedProfileId, endpoint) => {
    expect(scimEndpoint({ profiles, unlockedProfileId, accountServerUrl: "https://contas.tessary.com.br/" })).toBe(endpoint);
  });
});
