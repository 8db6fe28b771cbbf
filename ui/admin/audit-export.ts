// Gathering the filtered audit events for the CSV export.
import type { AuditQuery } from "../api/admin";
import { AUDIT_EXPORT_MAX, AUDIT_EXPORT_PAGE, buildAuditQuery, type AuditAnswer, type AuditEvent, type AuditFilters } from "./audit";

export interface GatheredAudit {
  events: AuditEvent[];
  /** The number of matching events the server last reported, or null when it reported none. */
  total: number | null;
  /** More events matched than were gathered. */
  truncated: boolean;
}

const instantPattern = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,6})?Z$/;

/**
 * The upper bound that holds the export still while the log grows: the
 * newest event of the first page, in the instant form a search accepts (a
 * form the search would refuse is rounded up to the next millisecond, so the
 * event itself stays inside). Null when no event carries a readable date.
 */
export function stableBound(page: readonly AuditEvent[]): string | null {
  let newest: { text: string; time: number } | null = null;
  for (const event of page) {
    const time = Date.parse(event.date);
    if (Number.isNaN(time)) continue;
    if (!newest || time > newest.time) newest = { text: event.date, time };
  }
  if (!newest) return null;
  return instantPattern.test(newest.text) ? newest.text : new Date(newest.time + 1).toISOString();
}

/** The most requests one export makes: the export's maximum in full pages. */
export const AUDIT_EXPORT_PAGES = Math.ceil(AUDIT_EXPORT_MAX / AUDIT_EXPORT_PAGE);

// An event without an id is known by its content, so a repeated page is still seen as one.
const eventKey = (event: AuditEvent) => event.id ?? JSON.stringify(event);

/**
 * Pages through the events matching the filters, newest first. After the
 * first page every request is held below that page's newest event, so
 * events logged meanwhile neither shift the offsets (duplicating or skipping
 * events) nor enter the file. Stops on an empty page, on a page that brings
 * no event not already seen (a server that repeats itself has no more to
 * give), when the reported total is reached (a total smaller than what came
 * is not believed), or at the export's maximum of events or of requests; an
 * event seen twice is kept once.
 */
export async function gatherAuditEvents(filters: AuditFilters, search: (query: AuditQuery) => Promise<AuditAnswer | null>): Promise<GatheredAudit> {
  const events: AuditEvent[] = [];
  const seen = new Set<string>();
  let total: number | null = null;
  let bound: string | null = null;
  let offset = 0;
  let more = false;
  for (let requests = 0; requests < AUDIT_EXPORT_PAGES && events.length < AUDIT_EXPORT_MAX; requests += 1) {
    const query = buildAuditQuery(filters, { limit: AUDIT_EXPORT_PAGE, offset });
    if (bound) query.to = bound;
    const answer = await search(query);
    const page = answer?.data ?? [];
    // A total below what already came (a missing total read as 0) says nothing.
    const reported = answer?.meta?.total;
    total = typeof reported === "number" && reported >= offset + page.length ? reported : null;
    bound ??= stableBound(page);
    const before = events.length;
    for (const event of page) {
      const key = eventKey(event);
      if (seen.has(key)) continue;
      seen.add(key);
      events.push(event);
    }
    offset += page.length;
    more = events.length > before && (total === null || offset < total);
    if (!more) break;
  }
  const written = Math.min(events.length, AUDIT_EXPORT_MAX);
  const truncated = events.length > AUDIT_EXPORT_MAX || (total !== null ? total > written : more);
  return { events: events.slice(0, AUDIT_EXPORT_MAX), total, truncated };
}

/** What the export tells the user it wrote. */
export function auditExportMessage(written: number, gathered: GatheredAudit): string {
  if (gathered.truncated) {
    const of = gathered.total !== null && gathered.total > written ? ` de ${gathered.total}` : "";
    return `Exportados os ${written} eventos mais recentes${of}. Use o período para exportar o restante.`;
  }
  return `${written} evento(s) exportado(s)`;
}
