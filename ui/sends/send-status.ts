import type { SendView } from "../api/types";
import type { StoredSend } from "../stores/sends";
import type { Tone } from "../theme/tokens";
import { countText, formatDate } from "../kit/format";

export type SendStatus = "active" | "disabled" | "expired" | "exhausted";

type Dated = Pick<SendView, "expirationDate" | "deletionDate">;

/** The end of availability: the expiration, or the deletion when there is none. */
export function availableUntil(send: Dated): string {
  return send.expirationDate ?? send.deletionDate;
}

export function sendStatus(send: Pick<SendView, "disabled" | "maxAccessCount" | "accessCount"> & Dated, now: Date = new Date()): SendStatus {
  if (send.disabled) return "disabled";
  if (new Date(availableUntil(send)).getTime() <= now.getTime()) return "expired";
  if (send.maxAccessCount !== null && send.accessCount >= send.maxAccessCount) return "exhausted";
  return "active";
}

export const statusBadges: Record<SendStatus, { tone: Tone; text: string }> = {
  active: { tone: "success", text: "Ativo" },
  disabled: { tone: "muted", text: "Desativado" },
  expired: { tone: "warning", text: "Expirado" },
  exhausted: { tone: "warning", text: "Sem acessos restantes" },
};

export type SendFilter = "all" | "active" | "text" | "file" | "stopped";

export const sendFilters: readonly { id: SendFilter; label: string; keeps: (send: StoredSend, status: SendStatus) => boolean }[] = [
  { id: "all", label: "Todos", keeps: () => true },
  { id: "active", label: "Ativos", keeps: (_s, status) => status === "active" },
  { id: "text", label: "Texto", keeps: (s) => s.sendType === 0 },
  { id: "file", label: "Arquivo", keeps: (s) => s.sendType === 1 },
  { id: "stopped", label: "Parados", keeps: (_s, status) => status !== "active" },
];

/** The Sends that pass the filter and the search (name, or a file's name), in order. */
export function visibleSends(sends: readonly StoredSend[], filter: SendFilter, search: string, now: Date = new Date()): StoredSend[] {
  const keeps = sendFilters.find((f) => f.id === filter)?.keeps ?? (() => true);
  const term = search.trim().toLowerCase();
  return sends.filter((send) => {
    if (!keeps(send, sendStatus(send, now))) return false;
    if (term === "") return true;
    return send.name.toLowerCase().includes(term) || (send.sendType === 1 && (send.file?.fileName ?? "").toLowerCase().includes(term));
  });
}

export const deliveryModeLabels = { immediate: "Enviado na criação", scheduled: "Agendado", recurring: "Recorrente" } as const;
export const recurrenceLabels = { daily: "todo dia", weekly: "toda semana", monthly: "todo mês" } as const;

const calendarDay = (date: Date) => Date.UTC(date.getFullYear(), date.getMonth(), date.getDate());

/**
 * Calendar days from today to the local day of the date, never below 0. A
 * Send lasts to the end of its last day, so counting hours would read "7 dias"
 * as 8 on any afternoon.
 */
export function daysLeft(date: string | Date, now: Date = new Date()): number {
  const limit = new Date(date);
  if (!(limit.getTime() > now.getTime())) return 0;
  return Math.round((calendarDay(limit) - calendarDay(now)) / 86_400_000);
}

/** The hint under the availability date of an active Send. */
export function daysLeftText(date: string | Date, now: Date = new Date()): string {
  const days = daysLeft(date, now);
  return days === 0 ? "hoje" : `em ${countText(days, "dia", "dias")}`;
}

/** A limit of 0 is no limit, as the editor reads it. */
const accessLimit = (send: Pick<SendView, "maxAccessCount">) => (send.maxAccessCount ? send.maxAccessCount : null);

export function accessCountText(send: Pick<SendView, "accessCount" | "maxAccessCount">): string {
  const limit = accessLimit(send);
  return limit !== null ? `${send.accessCount} de ${limit}` : `${send.accessCount} · sem limite`;
}

/** The second line of a list row. */
export function rowLine(send: StoredSend, now: Date = new Date()): string {
  const status = sendStatus(send, now);
  const first = status === "active" ? `até ${formatDate(availableUntil(send))}` : statusBadges[status].text;
  const limit = accessLimit(send);
  const count = limit !== null ? `${send.accessCount}/${limit}` : String(send.accessCount);
  return `${first} · ${count} acesso${send.accessCount === 1 ? "" : "s"}`;
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}
