import { afterAll, describe, expect, it } from "vitest";
import type { CollectionView, ExportFormat, OrganizationSummary } from "../api/types";
import {
  checkExport,
  exportDialogOptions,
  exportEnabled,
  exportFileName,
  exportMessage,
  importDialogOptions,
  importInput,
  type ExportForm,
} from "./rules";

// Local-time mistakes only show in a zone away from UTC: run these in one
// three hours behind it (the process picks the zone up when TZ changes).
const savedZone = process.env.TZ;
process.env.TZ = "America/Sao_Paulo";
afterAll(() => {
  process.env.TZ = savedZone;
});

describe("export file name and dialog", () => {
  it("runs in a zone behind UTC, so a local date would differ", () => {
    expect(new Date("2027-01-01T02:30:00Z").getDate()).toBe(31);
  });

  it.each<[string, ExportFormat, string]>([
    ["2026-12-31T23:30:00-03:00", "json", "tessary-exportacao-2027-01-01.json"],
    ["2026-12-31T20:59:59-03:00", "json_protected", "tessary-exportacao-2026-12-31.json"],
    ["2026-12-31T21:00:00-03:00", "csv", "tessary-exportacao-2027-01-01.csv"],
    ["2027-03-05T00:10:00+05:30", "csv", "tessary-exportacao-2027-03-04.csv"],
    ["2028-02-29T12:00:00Z", "json", "tessary-exportacao-2028-02-29.json"],
  ])("at %s a %s export is proposed as %s", (instant, format, name) => {
    expect(exportFileName(format, new Date(instant))).toBe(name);
  });

  it.each<[ExportFormat, string, string]>([
    ["json_protected", "JSON", "json"],
    ["json", "JSON", "json"],
    ["csv", "CSV", "csv"],
  ])("%s: one filter %s with the extension %s", (format, name, extension) => {
    const options = exportDialogOptions(format, new Date("2026-12-15T10:00:00Z"));
    expect(options).toEqual({
      title: "Exportar cofre",
      defaultPath: `tessary-exportacao-2026-12-15.${extension}`,
      filters: [{ name, extensions: [extension] }],
    });
  });

  it("offers one JSON or CSV file for import, in a fresh object each time", () => {
    const first = importDialogOptions();
    expect(first).toEqual({ title: "Importar itens", multiple: false, filters: [{ name: "JSON ou CSV", extensions: ["json", "csv"] }] });
    Object.freeze(first);
    expect(importDialogOptions()).not.toBe(first);
    expect(Object.isFrozen(importDialogOptions())).toBe(false);
  });
});

describe("export rules", () => {
  const form = (format: ExportFormat, filePassword: string, masterPassword: string): ExportForm => ({
    format,
    filePassword,
    masterPassword,
  });

  it.each<[string, ExportForm, boolean]>([
    ["protected, 7 characters", form("json_protected", "1234567", "mestra"), false],
    ["protected, 8 characters", form("json_protected", "12345678", "mestra"), true],
    ["protected, no master password", form("json_protected", "12345678", ""), false],
    ["plain JSON, no file password", form("json", "", "mestra"), true],
    ["CSV, no file password", form("csv", "", "mestra"), true],
    ["CSV, no master password", form("csv", "", ""), false],
    // Four emoji are eight UTF-16 units: the button lets it through and the schema decides.
    ["protected, four emoji", form("json_protected", "😀😀😀😀", "mestra"), true],
  ])("button enabled for %s: %s", (_case, value, enabled) => {
    expect(exportEnabled(value)).toBe(enabled);
  });

  it.each<[string, ExportForm, string]>([
    ["a short file password", form("json_protected", "1234567", "mestra"), "A senha do arquivo precisa de pelo menos 8 caracteres"],
    ["eight UTF-16 units but four characters", form("json_protected", "😀😀😀😀", "mestra"), "A senha do arquivo precisa de pelo menos 8 caracteres"],
    ["the file password checked before the master password", form("json_protected", "", ""), "A senha do arquivo precisa de pelo menos 8 caracteres"],
    ["no master password (protected)", form("json_protected", "12345678", ""), "Digite a senha mestra para exportar"],
    ["no master password (JSON)", form("json", "", ""), "Digite a senha mestra para exportar"],
    ["no master password (CSV)", form("csv", "", ""), "Digite a senha mestra para exportar"],
  ])("refuses %s", (_case, value, error) => {
    expect(checkExport(value)).toEqual({ ok: false, error });
  });

  it.each<[ExportForm, object]>([
    [form("json_protected", "arquivo-123", "mestra"), { format: "json_protected", password: "arquivo-123", masterPassword: "mestra" }],
    [form("json", "sobrou-digitada", "mestra"), { format: "json", masterPassword: "mestra" }],
    [form("csv", "sobrou-digitada", "mestra"), { format: "csv", masterPassword: "mestra" }],
  ])("the input for %o carries the file password only when protected", (value, input) => {
    const checked = checkExport(value);
    expect(checked).toEqual({ ok: true, input });
    if (checked.ok && value.format !== "json_protected") expect("password" in checked.input).toBe(false);
  });
});

describe("the export's toast", () => {
  it.each([
    [0, 0, "0 itens exportados"],
    [1, 0, "1 item exportado"],
    [3, 0, "3 itens exportados"],
    [2, 1, "2 itens exportados. 1 item ficou de fora: o CSV guarda só logins e notas"],
    [1, 2, "1 item exportado. 2 itens ficaram de fora: o CSV guarda só logins e notas"],
    [0, 4, "0 itens exportados. 4 itens ficaram de fora: o CSV guarda só logins e notas"],
  ])("%d written, %d left out", (written, skipped, text) => {
    expect(exportMessage({ written, skipped })).toBe(text);
  });
});

describe("import input", () => {
  const org = (id: string, usable = true): OrganizationSummary => ({
    id,
    name: `Org ${id}`,
    orgType: 0,
    usable,
    keyChanged: !usable,
  });
  const organizations = [org("o1"), org("o2"), org("o3", false)];
  const collections: CollectionView[] = [
    { id: "c1", organizationId: "o1", name: "Financeiro" },
    { id: "c2", organizationId: "o2", name: "TI" },
  ];

  it.each<[string, { password: string; organizationId: string; collectionId: string }, object]>([
    ["personal vault, no password", { password: "", organizationId: "", collectionId: "" }, { path: "/h/a.json" }],
    ["personal vault, with password", { password: "segredo", organizationId: "", collectionId: "" }, { path: "/h/a.json", password: "segredo" }],
    ["organization without collection", { password: "", organizationId: "o1", collectionId: "" }, { path: "/h/a.json", organizationId: "o1" }],
    [
      "organization and its collection",
      { password: "s", organizationId: "o1", collectionId: "c1" },
      { path: "/h/a.json", password: "s", organizationId: "o1", collectionId: "c1" },
    ],
    ["a collection without an organization", { password: "", organizationId: "", collectionId: "c1" }, { path: "/h/a.json" }],
    ["a collection of another organization", { password: "", organizationId: "o1", collectionId: "c2" }, { path: "/h/a.json", organizationId: "o1" }],
    ["an organization no longer usable", { password: "", organizationId: "o3", collectionId: "" }, { path: "/h/a.json" }],
    ["an organization that is gone", { password: "", organizationId: "o9", collectionId: "c1" }, { path: "/h/a.json" }],
  ])("%s", (_case, choice, input) => {
    expect(importInput("/h/a.json", choice, organizations, collections)).toStrictEqual(input);
  });
});
