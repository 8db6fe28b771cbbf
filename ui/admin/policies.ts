// The policies page's reading of each policy and of its settings.
import { policyCatalogue } from "../stores/catalogue";

export interface Policy {
  Type: number;
  Enabled: boolean;
  Data?: unknown;
}

export const rotationDayChoices = [30, 60, 90, 180, 365] as const;
export const policyItemTypes: readonly [number, string][] = [
  [1, "Logins"],
  [2, "Notas seguras"],
  [3, "Cartões"],
  [4, "Identidades"],
];

export const policyOf = (list: readonly Policy[], type: number) => list.find((p) => p.Type === type);
export const isOn = (list: readonly Policy[], type: number) => policyOf(list, type)?.Enabled === true;

function dataOf(policy: Policy | undefined): Record<string, unknown> {
  const data = policy?.Data;
  return data && typeof data === "object" && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
}

export function rotationDays(policy: Policy | undefined): number {
  const days = dataOf(policy).days;
  return typeof days === "number" ? days : 90;
}

export function allowedTypes(policy: Policy | undefined): number[] {
  const data = dataOf(policy);
  const list = [data.allowedTypes, data.types, data.allowedVaultTypes].find(Array.isArray) as unknown[] | undefined;
  return list ? list.filter((t): t is number => typeof t === "number") : policyItemTypes.map(([t]) => t);
}

/** The list after pressing a type: taken out when it was in, else added; the last one stays. */
export function nextAllowedTypes(current: readonly number[], pressed: number): number[] {
  if (current.includes(pressed)) return current.length > 1 ? current.filter((t) => t !== pressed) : [...current];
  return [...current, pressed].sort((a, b) => a - b);
}

export const cataloguePolicies = policyCatalogue.flatMap((g) => g.policies);

export const onCount = (list: readonly Policy[]) => cataloguePolicies.filter((p) => isOn(list, p.type)).length;

export function replacePolicy(list: readonly Policy[], saved: Policy): Policy[] {
  return [...list.filter((p) => p.Type !== saved.Type), saved];
}
