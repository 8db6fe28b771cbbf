// Column widths the user drags or keys, persisted per column as whole pixels.

export interface ColumnSpec {
  key: string;
  defaultWidth: number;
  min: number;
  max: number;
}

export const explorerColumn: ColumnSpec = { key: "explorer", defaultWidth: 240, min: 180, max: 420 };
export const itemsColumn: ColumnSpec = { key: "items", defaultWidth: 300, min: 220, max: 520 };
export const sendsColumn: ColumnSpec = { key: "sends", defaultWidth: 300, min: 220, max: 520 };

export const widthStorageKey = (key: string) => `tessary.width.${key}`;

export const clampWidth = (width: number, min: number, max: number) => Math.min(max, Math.max(min, width));

/** A stored text that is a finite number within the limits, else the default. */
export function widthFromStored(raw: string | null, spec: ColumnSpec): number {
  if (raw == null || raw.trim() === "") return spec.defaultWidth;
  const value = Number(raw);
  return Number.isFinite(value) && value >= spec.min && value <= spec.max ? value : spec.defaultWidth;
}

export function readStoredWidth(spec: ColumnSpec): number {
  try {
    return widthFromStored(window.localStorage.getItem(widthStorageKey(spec.key)), spec);
  } catch {
    return spec.defaultWidth;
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
export function widthForKey(key: string, shift: boolean, width: number, spec: ColumnSpec): number | null {
  const step = shift ? 40 : 16;
  switch (key) {
    case "ArrowLeft":
      return clampWidth(width - step, spec.min, spec.max);
    case "ArrowRight":
      return clampWidth(width + step, spec.min, spec.max);
    case "Home":
      return spec.min;
    case "End":
      return spec.max;
    default:
      return null;
  }
}
