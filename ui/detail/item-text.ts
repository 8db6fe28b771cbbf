import type { CipherData, ItemSyncState } from "../api/types";

// Readers over the decrypted payload: it arrives as loose JSON, so every
// part and text is checked for its shape before it is shown.

export type Part = Record<string, unknown>;

export function partOf(data: CipherData | Part | null | undefined, key: string): Part | null {
  const value = data?.[key];
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Part) : null;
}

export function textOf(part: Part | null | undefined, key: string): string {
  const value = part?.[key];
  return typeof value === "string" ? value : "";
}

export function listOf(part: Part | null | undefined, key: string): Part[] {
  const value = part?.[key];
  return Array.isArray(value) ? value.filter((entry): entry is Part => entry !== null && typeof entry === "object") : [];
}

/** "MM/AAAA" with dashes for a missing half; null when neither half is there. */
export function expiryText(card: Part | null): string | null {
  const month = textOf(card, "ExpMonth");
  const year = textOf(card, "ExpYear");
  if (month === "" && year === "") return null;
  return `${month || "--"}/${year || "----"}`;
}

export interface CustomFieldRow {
  label: string;
  value: string;
  secret: boolean;
}

/** A custom field as its row shows it; a yes/no field (type 2) is never masked. */
export function customFieldRow(field: Part, index: number): CustomFieldRow {
  const type = Number(field.Type);
  const name = field.Name;
  const label = typeof name === "string" ? name : `Campo ${index + 1}`;
  if (type === 2) return { label, value: field.Value === "true" ? "Sim" : "Não", secret: false };
  return { label, value: textOf(field, "Value"), secret: type === 1 };
}

export function deleteDialogText(syncState: ItemSyncState): string {
  return `O item é apagado permanentemente${syncState === "local" ? "" : " deste computador e da Conta Tessary"}.`;
}

/** The code in two groups, the longer first: 123 456, 1234 567. */
export function groupCode(code: string): string {
  const half = Math.ceil(code.length / 2);
  return `${code.slice(0, half)} ${code.slice(half)}`;
}
