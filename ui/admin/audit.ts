// The audit log's pure pieces: search bodies, day bounds and presets, the
// classification of categories, detail lines, and the CSV export's text.
import type { AuditQuery } from "../api/admin";
import type { Tone } from "../theme/tokens";
import { csvCell } from "./csv";

export interface AuditFilters {
  category: string;
  from: string;
  to: string;
  q: string;
}

export const emptyAuditFilters: AuditFilters = { category: "", from: "", to: "", q: "" };

export interface AuditEvent {
  id: string;
  date: string;
  type: number;
  label: string;
  category: string;
  userName?: string | null;
  userEmail?: string | null;
  ipAddress?: string | null;
  deviceType?: number | null;
  metadata?: Record<string, unknown> | null;
}

export interface AuditAnswer {
  data?: AuditEvent[] | null;
  meta?: { total?: number | null; categories?: string[] | null } | null;
}

export const AUDIT_PAGE_SIZE = 50;
export const AUDIT_EXPORT_PAGE = 200;
export const AUDIT_EXPORT_MAX = 10000;
export const AUDIT_SEARCH_DELAY_MS = 350;

export const auditPeriodPresets = [
  { label: "Hoje", days: 1 },
  { label: "7 dias", days: 7 },
  { label: "30 dias", days: 30 },
  { label: "90 dias", days: 90 },
] as const;

const dayPattern = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A local YYYY-MM-DD day as the UTC instant of its first or last millisecond; null for any other text. */
export function auditDayBound(day: string, side: "start" | "end"): string | null {
  const m = dayPattern.exec(day);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const date = side === "start" ? new Date(y, mo, d, 0, 0, 0, 0) : new Date(y, mo, d, 23, 59, 59, 999);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

function cut(text: string, max: number): string {
  return [...text].slice(0, max).join("");
}

export function clampAuditText(text: string): string {
  return cut(text.trim(), 100).trim();
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, Number.isFinite(value) ? Math.trunc(value) : min));

export function buildAuditQuery(filters: AuditFilters, { limit, offset }: { limit: number; offset: number }): AuditQuery {
  const query: AuditQuery = { limit: clamp(limit, 1, 200), offset: clamp(offset, 0, 9999999) };
  const category = cut(filters.category.trim(), 50);
  if (category) query.category = category;
  const from = filters.from ? auditDayBound(filters.from, "start") : null;
  if (from) query.from = from;
  const to = filters.to ? auditDayBound(filters.to, "end") : null;
  if (to) query.to = to;
  const q = clampAuditText(filters.q);
  if (q) query.q = q;
  return query;
}

/** The local calendar day of a date as YYYY-MM-DD. */
export function localDay(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function presetRange(days: number, today: Date = new Date()): { from: string; to: string } {
  const first = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (days - 1));
  return { from: localDay(first), to: localDay(today) };
}

const dayFormat = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "2-digit", year: "numeric" });
const timeFormat = new Intl.DateTimeFormat("pt-BR", { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false });
const shortTimeFormat = new Intl.DateTimeFormat("pt-BR", { hour: "2-digit", minute: "2-digit", hour12: false });

export function relativeDayLabel(instant: string, now: Date = new Date()): string {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return "—";
  const midnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const days = Math.round((midnight(now) - midnight(date)) / 86_400_000);
  if (days === 0) return "Hoje";
  if (days === 1) return "Ontem";
  return dayFormat.format(date);
}

export function auditTimeOfDay(instant: string): string {
  const date = new Date(instant);
  return Number.isNaN(date.getTime()) ? "—" : shortTimeFormat.format(date);
}

export type CategoryKind = "security" | "email" | "policy" | "vault" | "members" | "organization" | "access" | "other";

const categoryRules: [readonly string[], CategoryKind, Tone][] = [
  [["segur"], "security", "warning"],
  [["mail"], "email", "primary"],
  [["pol"], "policy", "warning"],
  [["cofre", "item"], "vault", "muted"],
  [["membro", "usu", "conta"], "members", "success"],
  [["organiza", "cole", "grupo"], "organization", "primary"],
  [["acesso", "login", "autentic", "sess"], "access", "primary"],
];

export function classifyCategory(category: string): { kind: CategoryKind; tone: Tone } {
  const lower = (category ?? "").toLowerCase();
  for (const [tests, kind, tone] of categoryRules) {
    if (tests.some((t) => lower.includes(t))) return { kind, tone };
  }
  return { kind: "other", tone: "muted" };
}

export function auditDetailLines(event: Pick<AuditEvent, "category" | "type" | "metadata">): string[] {
  const meta = event.metadata;
  if (!meta || typeof meta !== "object") return [];
  if (event.category === "E-mail") {
    const lines = [event.type === 1801 ? "Falhou" : "Enviado"];
    if (typeof meta.to === "string") lines.push(`para ${meta.to}`);
    if (typeof meta.template === "string") lines.push(`modelo: ${meta.template}`);
    if (typeof meta.error === "string") lines.push(`erro: ${meta.error}`);
    return lines;
  }
  const lines: string[] = [];
  for (const [key, value] of Object.entries(meta)) {
    if (value === undefined || value === null || typeof value === "object") continue;
    lines.push(`${key}: ${String(value)}`);
  }
  return lines;
}

export const auditCsvHeaders = ["Data", "Hora", "Evento", "Categoria", "Pessoa", "E-mail", "IP", "Dispositivo", "Detalhes"] as const;

export function auditCsvRow(event: AuditEvent, deviceName: (type: number) => string): string[] {
  const date = new Date(event.date);
  const valid = !Number.isNaN(date.getTime());
  return [
    valid ? dayFormat.format(date) : "",
    valid ? timeFormat.format(date) : "",
    event.label ?? "",
    event.category ?? "",
    event.userName ? event.userName : event.userEmail ? "" : "Sistema",
    event.userEmail ?? "",
    event.ipAddress ?? "",
    event.deviceType === undefined || event.deviceType === null ? "" : deviceName(event.deviceType),
    auditDetailLines(event).join(" · "),
  ];
}

export function buildAuditCsv(events: readonly AuditEvent[], deviceName: (type: number) => string): string {
  const rows = [auditCsvHeaders.join(";"), ...events.map((e) => auditCsvRow(e, deviceName).map(csvCell).join(";"))];
  return rows.join("\n");
}

export function auditCsvFileName(filters: AuditFilters, today: Date = new Date()): string {
  const day = localDay(today);
  if (filters.from || filters.to) return `auditoria-${filters.from || "inicio"}_a_${filters.to || day}.csv`;
  return `auditoria-${day}.csv`;
}

export function hasAuditFilters(filters: AuditFilters, typed: string): boolean {
  return filters.category !== "" || filters.from !== "" || filters.to !== "" || typed.trim() !== "";
}

/** "{first}–{last} de {total} {unit} · página {page} de {pages}" under the table. */
export function auditRangeText(page: number, shown: number, total: number): string {
  const first = total === 0 ? 0 : page * AUDIT_PAGE_SIZE + 1;
  const last = Math.min(total, page * AUDIT_PAGE_SIZE + shown);
  const pages = Math.max(1, Math.ceil(total / AUDIT_PAGE_SIZE));
  return `${first}–${last} de ${total} ${total === 1 ? "evento" : "eventos"} · página ${page + 1} de ${pages}`;
}

export { csvCell };
