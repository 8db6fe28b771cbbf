import type { DialogOptions } from "../bridge/dialogs";
import type { CollectionView, ExportFormat, ExportInput, ExportSummary, ImportInput, OrganizationSummary } from "../api/types";
import { countText } from "../kit/format";
import { exportSchema, validateInput } from "../validation";

export interface ExportFormatEntry {
  value: ExportFormat;
  label: string;
  extension: "json" | "csv";
}

/** The formats in the order the select offers them; the first is the initial choice. */
export const exportFormats: readonly ExportFormatEntry[] = [
  { value: "json_protected", label: "JSON protegido por senha (recomendado)", extension: "json" },
  { value: "json", label: "JSON sem criptografia", extension: "json" },
  { value: "csv", label: "CSV (gerenciadores de senhas) — só logins e notas, sem criptografia", extension: "csv" },
];

export const initialExportFormat: ExportFormat = "json_protected";

/** Counted in UTF-16 units, as the button's rule counts them; the schema checks again on press. */
export const minFilePasswordLength = 8;

export function isExportFormat(value: string): value is ExportFormat {
  return exportFormats.some((entry) => entry.value === value);
}

export function exportExtension(format: ExportFormat): "json" | "csv" {
  return format === "csv" ? "csv" : "json";
}

/** The file name the save dialog proposes: the date is the UTC day of `now`, not the local one. */
export function exportFileName(format: ExportFormat, now: Date): string {
  return `tessary-exportacao-${now.toISOString().slice(0, 10)}.${exportExtension(format)}`;
}

export function exportDialogOptions(format: ExportFormat, now: Date): DialogOptions {
  const extension = exportExtension(format);
  return {
    title: "Exportar cofre",
    defaultPath: exportFileName(format, now),
    filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
  };
}

/** A fresh object each time: the dialog wrapper freezes what it is given. */
export function importDialogOptions(): DialogOptions {
  return { title: "Importar itens", multiple: false, filters: [{ name: "JSON ou CSV", extensions: ["json", "csv"] }] };
}

export interface ExportForm {
  format: ExportFormat;
  filePassword: string;
  masterPassword: string;
}

/** Whether "Exportar…" may be pressed at all. */
export function exportEnabled(form: ExportForm): boolean {
  if (form.masterPassword === "") return false;
  return form.format !== "json_protected" || form.filePassword.length >= minFilePasswordLength;
}

export type ExportCheck = { ok: true; input: Omit<ExportInput, "path"> } | { ok: false; error: string };

/**
 * The checks made on pressing "Exportar…", in their order, and the command's
 * input without its path: the file password travels only with the protected format.
 */
export function checkExport(form: ExportForm): ExportCheck {
  if (form.format !== "csv") {
    const value = form.format === "json" ? { format: form.format } : { format: form.format, password: form.filePassword };
    const checked = validateInput(exportSchema, value);
    if (!checked.ok) return { ok: false, error: checked.error };
  }
  if (form.masterPassword === "") return { ok: false, error: "Digite a senha mestra para exportar" };
  const input: Omit<ExportInput, "path"> =
    form.format === "json_protected"
      ? { format: form.format, password: form.filePassword, masterPassword: form.masterPassword }
      : { format: form.format, masterPassword: form.masterPassword };
  return { ok: true, input };
}

/** The export's toast: what was written, and what the CSV had no row for (only CSV leaves items out). */
export function exportMessage(summary: ExportSummary): string {
  const written = `${countText(summary.written, "item", "itens")} ${summary.written === 1 ? "exportado" : "exportados"}`;
  if (summary.skipped <= 0) return written;
  const left = `${countText(summary.skipped, "item", "itens")} ${summary.skipped === 1 ? "ficou" : "ficaram"} de fora`;
  return `${written}. ${left}: o CSV guarda só logins e notas`;
}

export function usableOrganizations(organizations: readonly OrganizationSummary[]): OrganizationSummary[] {
  return organizations.filter((org) => org.usable);
}

export interface ImportChoice {
  password: string;
  organizationId: string;
  collectionId: string;
}

export interface ImportTarget {
  organizationId: string;
  collectionId: string;
}

/**
 * The destination as the selects can show it: an organization that is no
 * longer usable (or gone after a reload) falls back to the personal vault, and a
 * collection counts only while it belongs to the chosen organization, so the
 * import never goes somewhere the panel does not show.
 */
export function importTarget(
  choice: ImportTarget,
  organizations: readonly OrganizationSummary[],
  collections: readonly CollectionView[],
): ImportTarget {
  const org = usableOrganizations(organizations).find((o) => o.id === choice.organizationId);
  if (!org) return { organizationId: "", collectionId: "" };
  const collection = collections.find((c) => c.id === choice.collectionId && c.organizationId === org.id);
  return { organizationId: org.id, collectionId: collection ? collection.id : "" };
}

/** The command's input: members left empty are not sent at all. */
export function importInput(
  path: string,
  choice: ImportChoice,
  organizations: readonly OrganizationSummary[],
  collections: readonly CollectionView[],
): ImportInput {
  const target = importTarget(choice, organizations, collections);
  const input: ImportInput = { path };
  if (choice.password !== "") input.password = choice.password;
  if (target.organizationId !== "") {
    input.organizationId = target.organizationId;
    if (target.collectionId !== "") input.collectionId = target.collectionId;
  }
  return input;
}
