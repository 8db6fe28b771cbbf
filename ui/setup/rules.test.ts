// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AppStatus } from "../api/types";
import { appStatus, profile } from "../stores/test-bridge";
import { baseDomainOf, slugify } from "./slug";
import { minutesLabel, resolveWizardStep } from "./wizard-steps";

const pending = { email: "ana@empresa.com.br", tenantSlug: "empresa", serverUrl: null };
const sqlite = appStatus().storage;

describe("resolveWizardStep", () => {
  it.each<[string, Partial<AppStatus>, boolean, string]>([
    ["first start", { storage: null, setupComplete: false }, false, "welcome"],
    ["first start after Começar", { storage: null, setupComplete: false }, true, "storage"],
    ["storage lost after a finished setup", { storage: null, setupComplete: true }, false, "storage"],
    ["storage chosen, no vault", { storage: sqlite, setupComplete: false, profiles: [] }, false, "vault"],
    ["account sign-in pending", { storage: sqlite, setupComplete: false, profiles: [profile("p1")], pendingLogin: pending }, false, "vault"],
    ["vaults exist, nothing pending", { storage: sqlite, setupComplete: false, profiles: [profile("p1")] }, false, "prefs"],
    [
      "a vault unlocked despite a pending sign-in",
      { storage: sqlite, setupComplete: false, profiles: [profile("p1")], pendingLogin: pending, unlockedProfileId: "p1" },
      false,
      "prefs",
    ],
  ])("%s", (_name, change, started, step) => {
    expect(resolveWizardStep(appStatus(change), started)).toBe(step);
  });
});

describe("slugify", () => {
  it.each([
    ["Padaria São João & Filhos Ltda.", "padaria-sao-joao-filhos-ltda"],
    ["  --Ação--  ", "acao"],
    ["Café!!!Bar", "cafe-bar"],
    ["a".repeat(49) + " b", "a".repeat(49) + "-"],
  ])("%s → %s", (text, slug) => {
    expect(slugify(text)).toBe(slug);
  });
});

describe("baseDomainOf", () => {
  it.each([
    ["https://conta.tessary.com.br", "tessary.com.br"],
    ["https://tessary.com", "tessary.com"],
    ["https://localhost:8443", "localhost"],
    ["não é endereço", "não é endereço"],
  ])("%s → %s", (address, domain) => {
    expect(baseDomainOf(address)).toBe(domain);
  });
});

it("writes minutes with the plural except for one", () => {
  expect([1, 5, 60].map(minutesLabel)).toEqual(["1 min", "5 min", "60 min"]);
});
