import type { AppStatus } from "../api/types";
import type { TabEntry } from "../kit";
import type { SettingsTab } from "../stores/vault";

export interface Choice<T extends string | number> {
  value: T;
  label: string;
}

export const autoLockChoices: readonly number[] = [1, 5, 10, 15, 30, 60, 120];
export const clipboardChoices: readonly number[] = [10, 20, 30, 60, 120];

export const themeChoices: readonly Choice<string>[] = [
  { value: "system", label: "Do sistema" },
  { value: "light", label: "Claro" },
  { value: "dark", label: "Escuro" },
];

export const channelChoices: readonly Choice<string>[] = [
  { value: "stable", label: "Estável" },
  { value: "beta", label: "Beta" },
];

/**
 * The choices of a numeric select. A stored value outside them (deployment
 * defaults, or the native bounds of 1 to 240 minutes and 5 to 600 seconds)
 * is listed as one more choice, so the select shows what is stored instead
 * of silently pretending the first choice is.
 */
export function numberChoices(values: readonly number[], stored: number, unit: string): Choice<number>[] {
  const all = values.includes(stored) || !Number.isFinite(stored) ? [...values] : [...values, stored].sort((a, b) => a - b);
  return all.map((value) => ({ value, label: `${value} ${unit}` }));
}

/** A select's text back as the whole number it stands for, or null for anything else. */
export function wholeNumber(text: string): number | null {
  return /^\d+$/.test(text) ? Number(text) : null;
}

/** The tabs for the current status: the LAN server's only while the vault is on PostgreSQL. */
export function settingsTabs(status: AppStatus): TabEntry<SettingsTab>[] {
  const tabs: TabEntry<SettingsTab>[] = [
    { id: "general", label: "Geral" },
    { id: "sync", label: "Sincronização" },
    { id: "storage", label: "Armazenamento" },
  ];
  if (status.storage?.mode === "postgres") tabs.push({ id: "server", label: "Servidor da rede" });
  tabs.push({ id: "data", label: "Exportar e importar" }, { id: "about", label: "Sobre" });
  return tabs;
}

/** The line of the About tab's storage row. */
export function storageLine(status: AppStatus): string {
  const kind = status.storage?.mode === "postgres" ? "PostgreSQL" : "SQLite";
  return `${kind} · ${status.storage?.location ?? ""}`;
}
