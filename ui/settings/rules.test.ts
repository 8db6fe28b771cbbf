import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import type { AppStatus } from "../api/types";
import { statusStore } from "../stores/status";
import { appStatus, deferred } from "../stores/test-bridge";
import { lanNameError } from "./LanServerSettings";
import { defaultPostgresForm, parsePostgresLocation } from "./postgres-location";
import { autoLockChoices, clipboardChoices, numberChoices, settingsTabs, storageLine, wholeNumber } from "./rules";
import { notify } from "../kit";
import { saveSetting, saveTheme, syncToast } from "../shared/save-setting";
import { storageTarget } from "./storage-target";

afterEach(uninstallBridge);

describe("parsePostgresLocation", () => {
  it.each([
    ["user, host, port and database", "ana@10.0.0.5:5433/cofre", { user: "ana", host: "10.0.0.5", port: "5433", database: "cofre" }],
    ["no user", "db.local:5432/tessary", { user: "", host: "db.local", port: "5432", database: "tessary" }],
    ["no port", "ana@db.local/tessary", { user: "ana", host: "db.local", port: "5432", database: "tessary" }],
    ["a query ends the database", "ana@db/cofre?sslmode=require", { user: "ana", host: "db", port: "5432", database: "cofre" }],
    ["an escaped database is decoded", "ana@db/cofre%20da%20sala", { database: "cofre da sala" }],
    ["a malformed escape is kept as written", "ana@db/cofre%E0%A4%A", { database: "cofre%E0%A4%A" }],
    ["a lone percent is kept as written", "ana@db/100%", { database: "100%" }],
    ["no database slash: the defaults", "ana@db:5432", defaultPostgresForm],
    ["a file path: the defaults", "/home/ana/.local/share/tessary/vault.db", defaultPostgresForm],
    ["nothing: the defaults", null, defaultPostgresForm],
  ] as const)("%s", (_label, location, expected) => {
    const form = parsePostgresLocation(location);
    expect(form).toMatchObject(expected);
    expect(form).toMatchObject({ password: "", sslmode: "verify-full", ca: "" });
  });
});

describe("numeric settings", () => {
  it.each([
    ["a listed auto-lock", autoLockChoices, 10, "min", [1, 5, 10, 15, 30, 60, 120]],
    ["the native upper bound of auto-lock", autoLockChoices, 240, "min", [1, 5, 10, 15, 30, 60, 120, 240]],
    ["a deployment's 2 minutes", autoLockChoices, 2, "min", [1, 2, 5, 10, 15, 30, 60, 120]],
    ["the native lower bound of the clipboard", clipboardChoices, 5, "segundos", [5, 10, 20, 30, 60, 120]],
    ["the native upper bound of the clipboard", clipboardChoices, 600, "segundos", [10, 20, 30, 60, 120, 600]],
  ] as const)("%s stays shown as stored", (_label, values, stored, unit, expected) => {
    const choices = numberChoices(values, stored, unit);
    expect(choices.map((c) => c.value)).toEqual(expected);
    expect(choices.find((c) => c.value === stored)?.label).toBe(`${stored} ${unit}`);
  });

  it.each([
    ["120", 120],
    ["5", 5],
    ["", null],
    ["1.5", null],
    ["-1", null],
    ["dez", null],
  ] as const)("the select text %j is sent as %j", (text, value) => {
    expect(wholeNumber(text)).toBe(value);
  });
});

describe("settings tabs and lines", () => {
  const postgres = appStatus({
    storage: { mode: "postgres", location: "ana@db:5432/tessary", pendingMigrations: [], attachments: true, attachmentsFolder: null },
  });
  it("lists the LAN server's tab only on PostgreSQL, between storage and data", () => {
    expect(settingsTabs(appStatus()).map((t) => t.id)).toEqual(["general", "sync", "storage", "data", "about"]);
    expect(settingsTabs(postgres).map((t) => t.id)).toEqual(["general", "sync", "storage", "server", "data", "about"]);
  });
  it("names the storage kind and its place", () => {
    expect(storageLine(appStatus())).toBe("SQLite · /d/vault.db");
    expect(storageLine(postgres)).toBe("PostgreSQL · ana@db:5432/tessary");
  });
});

describe("syncToast", () => {
  it.each([
    ["ok", null, "success", "Sincronizado"],
    ["busy", null, "info", "Uma sincronização já está em andamento"],
    ["offline", "sem rede", "warning", "sem rede"],
    ["needs_login", null, "warning", "A sessão expirou: entre de novo para sincronizar"],
    ["error", "o servidor recusou", "error", "o servidor recusou"],
    ["blocked", null, "error", "A sincronização falhou"],
  ] as const)("state %s", (state, message, kind, text) => {
    expect(syncToast({ state, message })).toEqual({ kind, text });
  });
});

describe("saveSetting", () => {
  it("shows the answer to the last request even when an older answer arrives after it", async () => {
    const older = deferred<AppStatus>();
    const newer = deferred<AppStatus>();
    const answers = [older.promise, newer.promise];
    const bridge = new FakeBridge().answer("settings_update", () => answers.shift()).install();
    statusStore.setState({ status: appStatus() });
    const first = saveSetting({ theme: "dark" });
    const second = saveSetting({ theme: "light" });
    newer.resolve(appStatus({ settings: { ...appStatus().settings, theme: "light" } }));
    await second;
    older.resolve(appStatus({ settings: { ...appStatus().settings, theme: "dark" } }));
    await first;
    expect(statusStore.getState().status?.settings.theme).toBe("light");
    expect(bridge.calls.filter((c) => c.command === "settings_update").map((c) => c.args)).toEqual([
      { input: { theme: "dark" } },
      { input: { theme: "light" } },
    ]);
  });

  it("a refused save leaves the status as it was", async () => {
    new FakeBridge()
      .answer("settings_update", () => {
        throw { code: "INVALID_INPUT", message: "Atalho não suportado" };
      })
      .install();
    const before = appStatus();
    statusStore.setState({ status: before });
    await saveSetting({ globalShortcut: "Ctrl+Q" });
    expect(statusStore.getState().status).toBe(before);
  });
});

describe("saveTheme", () => {
  it("saves the theme alone and keeps the answer to the last pick, whatever order the answers arrive in", async () => {
    const older = deferred<AppStatus>();
    const newer = deferred<AppStatus>();
    const answers = [older.promise, newer.promise];
    const bridge = new FakeBridge().answer("settings_update", () => answers.shift()).install();
    statusStore.setState({ status: appStatus() });
    const first = saveTheme("dark");
    const second = saveTheme("system");
    newer.resolve(appStatus({ settings: { ...appStatus().settings, theme: "system" } }));
    await second;
    older.resolve(appStatus({ settings: { ...appStatus().settings, theme: "dark" } }));
    await first;
    expect(statusStore.getState().status?.settings.theme).toBe("system");
    expect(bridge.calls.map((c) => c.args)).toEqual([{ input: { theme: "dark" } }, { input: { theme: "system" } }]);
  });

  it("a refused theme is an error toast and leaves the status as it was", async () => {
    new FakeBridge()
      .answer("settings_update", () => {
        throw { code: "IO", message: "Não foi possível salvar" };
      })
      .install();
    const shown = vi.spyOn(notify, "error").mockImplementation(() => "");
    const before = appStatus();
    statusStore.setState({ status: before });
    await saveTheme("light");
    expect(shown).toHaveBeenCalledWith("Não foi possível salvar");
    expect(statusStore.getState().status).toBe(before);
    shown.mockRestore();
  });
});

describe("storage target and LAN names", () => {
  it("builds the SQLite target with the chosen file or none", () => {
    expect(storageTarget("sqlite", null, defaultPostgresForm)).toEqual({ ok: true, value: { mode: "sqlite", path: null } });
    expect(storageTarget("sqlite", "/home/ana/c.db", defaultPostgresForm)).toEqual({ ok: true, value: { mode: "sqlite", path: "/home/ana/c.db" } });
  });
  it("refuses a PostgreSQL form without host before anything is sent", () => {
    expect(storageTarget("postgres", null, { ...defaultPostgresForm, user: "ana" })).toEqual({ ok: false, error: "Informe o servidor" });
  });
  it("builds the address of a valid form", () => {
    const target = storageTarget("postgres", null, { ...defaultPostgresForm, host: "db", user: "ana", password: "p@ss" });
    expect(target).toEqual({ ok: true, value: { mode: "postgres", url: "postgres://ana:p%40ss@db:5432/tessary?sslmode=verify-full" } });
  });
  it.each([
    ["ab", false],
    ["abc", true],
    ["1abc", false],
    ["a-b-c", false],
    [`a${"b".repeat(39)}`, true],
    [`a${"b".repeat(40)}`, false],
  ] as const)("the user name %s passes: %s", (name, passes) => {
    expect(lanNameError(name) === null).toBe(passes);
  });
});
