import type { z } from "zod";
import { ptBRErrorMap } from "./messages";

export type ValidationResult<T> = { ok: true; data: T } | { ok: false; error: string };

const fallback = "Dados inválidos";

/**
 * Runs a form schema: the cleaned value, or the message of the first rule that
 * failed (fields in their order, then the whole-form rules). Never throws.
 */
export function validateInput<S extends z.ZodType>(schema: S, value: unknown): ValidationResult<z.output<S>> {
  try {
    const result = schema.safeParse(value, { error: ptBRErrorMap });
    if (result.success) return { ok: true, data: result.data };
    const first = result.error.issues[0]?.message;
    return { ok: false, error: first && first.length > 0 ? first : fallback };
  } catch {
    return { ok: false, error: fallback };
  }
}

/** The message of the first rule `value` fails, or null: a form's check as `useRefusal` asks it. */
export function firstRefusal(schema: z.ZodType, value: unknown): string | null {
  const checked = validateInput(schema, value);
  return checked.ok ? null : checked.error;
}
