import { z } from "zod";
import { trimWhiteSpace } from "../validation";
import { normalizeBase32 } from "./base32";
import { totpAlgorithms, type TotpEntry } from "./entry";

// An empty number box reads as 0, so it fails the range rule with its own text.
const numberText = (min: number, max: number, message: string) =>
  z
    .string()
    .transform((text) => (text.trim() === "" ? 0 : Number(text)))
    .pipe(z.number().int().min(min, { error: message }).max(max, { error: message }));

export const totpFormSchema = z.object({
  secret: z
    .string()
    .overwrite(normalizeBase32)
    .min(1, { error: "Informe a chave" })
    .regex(/^[A-Z2-7]*$/u, { error: "A chave deve ter só letras A–Z e números 2–7" }),
  issuer: z.string().overwrite(trimWhiteSpace).max(200),
  accountName: z.string().overwrite(trimWhiteSpace).max(200),
  algorithm: z.enum(totpAlgorithms as [string, ...string[]]),
  digits: numberText(6, 8, "6 a 8 dígitos"),
  period: numberText(15, 120, "Período entre 15 e 120 s"),
});

export interface TotpForm {
  secret: string;
  issuer: string;
  accountName: string;
  algorithm: string;
  digits: string;
  period: string;
}

export type ValidTotpForm = z.output<typeof totpFormSchema>;

/** The entry a validated form stands for. */
export function entryFromForm(form: ValidTotpForm): TotpEntry {
  const issuer = form.issuer || null;
  const accountName = form.accountName || null;
  return {
    type: "totp",
    label: issuer && accountName ? `${issuer}:${accountName}` : (accountName ?? issuer ?? ""),
    issuer,
    accountName,
    secret: form.secret,
    algorithm: form.algorithm as TotpEntry["algorithm"],
    digits: form.digits,
    period: form.period,
  };
}

/** The form's texts for an entry (or part of one); absent values take the usual defaults. */
export function formFromEntry(entry: Partial<TotpEntry> = {}): TotpForm {
  return {
    secret: entry.secret ?? "",
    issuer: entry.issuer ?? "",
    accountName: entry.accountName ?? "",
    algorithm: entry.algorithm ?? "SHA1",
    digits: String(entry.digits ?? 6),
    period: String(entry.period ?? 30),
  };
}
