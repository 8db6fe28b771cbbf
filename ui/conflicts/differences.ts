import type { CipherData } from "../api/types";

type Part = Record<string, unknown>;

function login(data: CipherData): Part {
  const value = data.Login;
  return typeof value === "object" && value !== null ? (value as Part) : {};
}

/** A text member; absent and null count as the empty text. */
const text = (value: unknown): unknown => value ?? "";

/** Compared as written: member order counts, as the versions carry it. */
const json = (value: unknown, absent: unknown): string => JSON.stringify(value ?? absent);

/**
 * Names of the parts in which the two versions differ, in display order.
 * Favourite, TOTP, password history and type are deliberately not compared.
 */
export function conflictDifferences(local: CipherData, server: CipherData): string[] {
  const a = login(local);
  const b = login(server);
  const tests: [string, boolean][] = [
    ["nome", local.Name !== server.Name],
    ["usuário", text(a.Username) !== text(b.Username)],
    ["senha", text(a.Password) !== text(b.Password)],
    ["notas", text(local.Notes) !== text(server.Notes)],
    ["sites", json(a.Uris, []) !== json(b.Uris, [])],
    ["cartão", json(local.Card, {}) !== json(server.Card, {})],
    ["identidade", json(local.Identity, {}) !== json(server.Identity, {})],
    ["campos personalizados", json(local.Fields, []) !== json(server.Fields, [])],
  ];
  return tests.filter(([, differs]) => differs).map(([label]) => label);
}
