// Checks of the administration forms' request bodies, run before anything is
// sent; each answers the cleaned value or the first failing rule's message.
import { isEmailAddress } from "../validation/schemas";
import { scalarLength, trimWhiteSpace } from "../validation/text";
import type { RoleBody } from "./admin";

export type AdminCheck<T> = { ok: true; value: T } | { ok: false; message: string };

export const optionMessage = "Escolha uma opção válida";
export const maxInvitations = 50;

const uuidPattern =
  /^(?:[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}|0{8}-0{4}-0{4}-0{4}-0{12}|f{8}-f{4}-f{4}-f{4}-f{12})$/i;

/** An identifier the server gave for a choice (a role, a permission): UUID form only. */
export function isOptionId(value: unknown): value is string {
  return typeof value === "string" && uuidPattern.test(value);
}

/**
 * The addresses of the invitation text: split at runs of blanks, line breaks,
 * commas and semicolons, lower-cased, each kept once in its first order.
 */
export function splitInvitationEmails(text: string): string[] {
  const seen = new Set<string>();
  for (const piece of text.split(/[\p{White_Space},;]+/u)) {
    const address = trimWhiteSpace(piece).toLowerCase();
    if (address.length > 0) seen.add(address);
  }
  return [...seen];
}

export function checkInvitation(input: { emails: string; roleId: string }): AdminCheck<{ emails: string[]; roleId: string }> {
  const emails = splitInvitationEmails(input.emails);
  const wrong = emails.find((address) => !isEmailAddress(address));
  if (wrong !== undefined) return { ok: false, message: `E-mail inválido: ${wrong}` };
  if (emails.length === 0) return { ok: false, message: "Informe pelo menos um e-mail" };
  if (emails.length > maxInvitations) return { ok: false, message: "Até 50 convites por vez" };
  if (!isOptionId(input.roleId)) return { ok: false, message: optionMessage };
  return { ok: true, value: { emails, roleId: input.roleId } };
}

export function checkRole(input: { name: string; description: string; permissionIds: readonly string[] }): AdminCheck<RoleBody> {
  const name = trimWhiteSpace(input.name);
  const description = trimWhiteSpace(input.description);
  if (name.length === 0) return { ok: false, message: "Dê um nome ao papel" };
  if (scalarLength(name) > 100) return { ok: false, message: "Até 100 caracteres" };
  if (scalarLength(description) > 255) return { ok: false, message: "Até 255 caracteres" };
  if (!input.permissionIds.every(isOptionId)) return { ok: false, message: optionMessage };
  return { ok: true, value: { name, description, permissionIds: [...input.permissionIds] } };
}
