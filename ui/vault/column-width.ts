// Column widths the user drags or keys, persisted per column as whole pixels.

export interface ColumnLimits {
  key: string;
  defaultWidth: number;
  min: number;
  max: number;
}

export const explorerColumn: ColumnLimits = { key: "explorer", defaultWidth: 240, min: 180, max: 420 };
export const itemsColumn: ColumnLimits = { key: "items", defaultWidth: 300, min: 220, max: 520 };
export const sendsColumn: ColumnLimits = { key: "sends", defaultWidth: 300, min: 220, max: 520 };

export const widthStorageKey = (key: string) => `tessary.width.${key}`;

export const clampWidth = (width: number, min: number, max: number) => Math.min(max, Math.max(min, width));

/** A stored text that is a finite number within the limits, else the default. */
export function widthFromStored(raw: string | null, limits: ColumnLimits): number {
  if (raw == null || raw.trim() === "") return limits.defaultWidth;
  const value = Number(raw);
  return Number.isFinite(value) && value >= limits.min && value <= limits.max ? value : limits.defaultWidth;
}

export function readStoredWidth(limits: ColumnLimits): number {
  try {
    return widthFromStored(window.localStorage.getItem(widthStorageKey(limits.key)), limits);
  } catch {
    return limits.defaultWidth;
  }
}

export function storeWidth(key: string, width: number): void {
  try {
    window.localStorage.setItem(widthStorageKey(key), String(Math.round(width)));
  } catch {
    // A full or unavailable storage only costs the remembered width.
  }
}

/** The width a key press on the handle gives, or null for keys the handle leaves alone. */
export function widthForKey(key: string, shift: boolean, width: number, limits: ColumnLimits): number | null {
  const step = shift ? 40 : 16;
  switch (key) {
    case "ArrowLeft":
      return clampWidth(width - step, limits.min, limits.max);
    case "ArrowRight":
      return clampWidth(width + step, limits.min, limits.max);
    case "Home":
      return limits.min;
    case "End":
      return limits.max;
    default:
      return null;
  }
}
