/** Colour roles and the custom property behind each. */
export const colorTokens = {
  bg: "--ts-bg",
  surface: "--ts-surface",
  "surface-2": "--ts-surface-2",
  "surface-hover": "--ts-surface-hover",
  "surface-active": "--ts-surface-active",
  primary: "--ts-primary",
  "primary-light": "--ts-primary-light",
  "primary-surface": "--ts-primary-surface",
  "primary-line": "--ts-primary-line",
  ink: "--ts-text-main",
  ink2: "--ts-text-ink2",
  muted: "--ts-text-muted",
  faint: "--ts-text-faint",
  line: "--ts-border",
  "line-strong": "--ts-border-strong",
  danger: "--ts-danger",
  "danger-surface": "--ts-danger-surface",
  success: "--ts-success",
  "success-surface": "--ts-success-surface",
  warning: "--ts-warning",
  "warning-surface": "--ts-warning-surface",
} as const;

export type ColorRole = keyof typeof colorTokens;

/** A CSS value for a role, for inline styles: `color(role)` gives `var(--ts-…)`. */
export function color(role: ColorRole): string {
  return `var(${colorTokens[role]})`;
}

/** The shared vocabulary of coloured states. */
export type Tone = "muted" | "success" | "warning" | "danger" | "primary";
