import type { CipherData } from "../api/types";

/** One part of an item's data (its login, card, identity…) as the form edits it. */
export type Part = Record<string, unknown>;

/** A stored value as a field's text. */
export const text = (value: unknown): string => (typeof value === "string" ? value : value == null ? "" : String(value));

/** The part stored under `key`, or null when the item has none. */
export const part = (data: CipherData, key: string): Part | null => {
  const value = data[key];
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Part) : null;
};

export const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
