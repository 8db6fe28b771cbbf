// The IP allow-list's checks: whether this computer's address stays inside,
// the entry rules, and whether the working copy differs from the saved one.
import { scalarLength, trimWhiteSpace } from "../validation/text";

export interface IpEntry {
  cidr: string;
  label?: string | null;
}

export interface IpRestriction {
  enabled: boolean;
  entries: IpEntry[];
  currentIp?: string | null;
}

export const maxIpEntries = 200;

export function ipv4Value(text: string): number | null {
  const parts = text.split(".");
  if (parts.length !== 4) return null;
  let value = 0;
  for (const part of parts) {
    if (!/^[0-9]{1,3}$/.test(part) || Number(part) > 255) return null;
    value = value * 256 + Number(part);
  }
  return value;
}

export type Coverage = "covered" | "outside" | "unknown";

/**
 * Whether the entries let `ip` in. Only IPv4 ranges are worked out; an IPv6
 * address counts as covered only by an entry equal to it, else unknown.
 */
export function ipCovered(ip: string, entries: readonly IpEntry[]): Coverage {
  const address = ipv4Value(ip);
  if (address === null) return entries.some((e) => e.cidr === ip) ? "covered" : "unknown";
  let unknown = false;
  for (const entry of entries) {
    const [base, prefixText, ...rest] = entry.cidr.split("/");
    const start = ipv4Value(base);
    const prefix = prefixText === undefined ? 32 : /^[0-9]+$/.test(prefixText) ? Number(prefixText) : -1;
    if (start === null || prefix < 0 || prefix > 32 || rest.length > 0) {
      unknown = true;
      continue;
    }
    const size = 2 ** (32 - prefix);
    const network = Math.floor(start / size) * size;
    if (address >= network && address < network + size) return "covered";
  }
  return unknown ? "unknown" : "outside";
}

const cidrPattern = /^[0-9a-fA-F:.]+(?:\/[0-9]{1,3})?$/;

/** Adds an entry to the working list, or answers why it cannot be added. */
export function addIpEntry(entries: readonly IpEntry[], typed: { cidr: string; label: string }): { entries: IpEntry[] } | { error: string } {
  const cidr = trimWhiteSpace(typed.cidr);
  const label = trimWhiteSpace(typed.label);
  if (cidr.length === 0) return { error: "Informe um IP ou faixa CIDR" };
  if (scalarLength(cidr) > 64) return { error: "Faixa longa demais" };
  if (!cidrPattern.test(cidr)) return { error: "Use um IP (200.0.0.1) ou CIDR (200.0.0.0/24, 2804:abcd::/32)" };
  if (scalarLength(label) > 80) return { error: "Rótulo com até 80 caracteres" };
  if (entries.some((e) => e.cidr === cidr)) return { error: "Essa faixa já está na lista" };
  if (entries.length >= maxIpEntries) return { error: "Até 200 faixas" };
  return { entries: [...entries, label ? { cidr, label } : { cidr }] };
}

export function hasUnsavedIpChanges(working: IpRestriction, saved: IpRestriction | null): boolean {
  if (!saved) return false;
  if (working.enabled !== saved.enabled || working.entries.length !== saved.entries.length) return true;
  return working.entries.some((e, i) => e.cidr !== saved.entries[i].cidr || (e.label ?? "") !== (saved.entries[i].label ?? ""));
}
