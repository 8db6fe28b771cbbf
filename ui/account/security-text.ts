import type { SecurityOverview } from "../api/types";

/** How many extra protections the overview shows on: 0 to 3. */
export function extraProtectionCount(overview: SecurityOverview): number {
  return [overview.twoFactor === true, (overview.passkeys?.length ?? 0) > 0, overview.recovery?.enabled === true].filter(Boolean).length;
}

export function passkeysSummary(list: readonly string[] | null): string {
  if (list === null) return "Não foi possível consultar as passkeys agora.";
  if (list.length === 0) return "Nenhuma registrada. Biometria, PIN ou chave de hardware como segundo fator.";
  const more = list.length > 2 ? ` e mais ${list.length - 2}` : "";
  return `${list.length} ${list.length === 1 ? "registrada" : "registradas"} · ${list.slice(0, 2).join(" e ")}${more}`;
}

/** A secret shown in groups of four characters, the last one shorter when it must be. */
export function groupsOfFour(text: string): string {
  return (text.match(/.{1,4}/gsu) ?? []).join(" ");
}

/** The digits of a typed one-time code, when there are exactly six. */
export function sixDigits(typed: string): string | null {
  const digits = typed.replace(/\D/g, "");
  return digits.length === 6 ? digits : null;
}
