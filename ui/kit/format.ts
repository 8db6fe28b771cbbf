// Formatters shared by the screens. None of them throws: a missing or
// unreadable date gives the dash (or "nunca" for the relative form).

export const strengthLabels = ["Muito fraca", "Fraca", "Razoável", "Forte", "Muito forte"] as const;

/** 0..4 from length, mixed case and digit-with-symbol; no dictionary. */
export function strengthScore(password: string): number {
  let score = 0;
  if (password.length >= 12) score += 1;
  if (password.length >= 16) score += 1;
  if (/[a-z]/.test(password) && /[A-Z]/.test(password)) score += 1;
  if (/[0-9]/.test(password) && /[^A-Za-z0-9]/.test(password)) score += 1;
  return score;
}

/** "1 dia", "2 dias": the count with the word that agrees with it. */
export function countText(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

export type DateInput = string | number | null | undefined;

function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === "") return null;
  const date = typeof value === "number" ? new Date(value * 1000) : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Made on first use: building a date format loads the locale's data, work
// the page's start would otherwise do before its first frame.
let dateFormat: Intl.DateTimeFormat | undefined;
let dateTimeFormat: Intl.DateTimeFormat | undefined;

export function formatDate(value: DateInput): string {
  const date = toDate(value);
  if (!date) return "—";
  dateFormat ??= new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "short", year: "numeric" });
  return dateFormat.format(date);
}

/** `text` with its spaces made non-breaking: a date shown in a line of text never breaks inside itself. */
export function unbroken(text: string): string {
  return text.replace(/ /g, "\u00a0");
}

export function formatDateTime(value: DateInput): string {
  const date = toDate(value);
  if (!date) return "—";
  dateTimeFormat ??= new Intl.DateTimeFormat("pt-BR", { dateStyle: "short", timeStyle: "short" });
  return dateTimeFormat.format(date);
}

export function formatRelativeTime(value: string | null | undefined, now: Date = new Date()): string {
  if (!value) return "nunca";
  const date = toDate(value);
  if (!date) return "—";
  const s = (now.getTime() - date.getTime()) / 1000;
  if (s < 60) return "agora há pouco";
  if (s < 3600) return `há ${Math.floor(s / 60)} min`;
  if (s < 86400) return `há ${Math.floor(s / 3600)} h`;
  return formatDate(value);
}

export function initials(text: string): string {
  const words = text.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "?";
  if (words.length === 1) return [...words[0]!].slice(0, 2).join("").toUpperCase();
  return ([...words[0]!][0]! + [...words[1]!][0]!).toUpperCase();
}

export function accountRoleLabel(profile: { roles?: readonly string[] | null; isSuperAdmin?: boolean | null }): string {
  if (profile.isSuperAdmin) return "Super Admin";
  const roles = profile.roles ?? [];
  if (roles.includes("owner")) return "Owner";
  if (roles.includes("admin")) return "Admin";
  return "Membro";
}

export function shortcutLabel(shortcut: string): string {
  if (shortcut === "") return "Desligado";
  return shortcut
    .split("+")
    .map((part) => (part === "Space" ? "Espaço" : part))
    .join(" + ");
}
