import { z } from "zod";
import { deferred } from "./deferred";
import "./messages";
import { scalarLength, stripSpacesAndHyphens, trimWhiteSpace } from "./text";

// Every exported schema is built on its first use (see deferred.ts): building
// them all at import was a visible part of the page's start.
const trimmed = () => z.string().overwrite(trimWhiteSpace);

// Minimum password lengths count Unicode scalars, as the native side does:
// counting UTF-16 units would let six emoji pass here and fail there.
const atLeastScalars = (min: number, message: string) => z.string().refine((v) => scalarLength(v) >= min, { error: message });

const emailPattern = /^[A-Za-z0-9_'+-]+(?:\.[A-Za-z0-9_'+-]+)*@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;

/** Whether a text, as typed, has the e-mail form every form of the page accepts. */
export function isEmailAddress(text: string): boolean {
  return emailPattern.test(text);
}

export const emailMessage = "Informe um e-mail válido";
export const emailSchema = deferred(() =>
  z
    .string({ error: emailMessage })
    .overwrite((v) => trimWhiteSpace(v).toLowerCase())
    .regex(emailPattern, { error: emailMessage }),
);

export const masterPasswordMessage = "A senha mestra precisa de pelo menos 12 caracteres";
export const masterPasswordSchema = deferred(() => atLeastScalars(12, masterPasswordMessage));

const slugPattern = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/;
function slugSchema(max: number, message: string) {
  return z
    .string({ error: message })
    .overwrite((v) => trimWhiteSpace(v).toLowerCase())
    .refine((v) => v.length >= 3 && v.length <= max && slugPattern.test(v), { error: message });
}

// The native registration refuses addresses longer than 50 characters; the
// bound here is the same so the form never accepts what the server step refuses.
export const workspaceSlugMax = 50;
export const workspaceSlugMessage = "Use de 3 a 50 letras minúsculas, números e hífens (sem hífen nas pontas)";
export const workspaceSlugSchema = deferred(() => slugSchema(workspaceSlugMax, workspaceSlugMessage));

// A sign-in names a workspace that already exists, whose address may be a
// DNS label's full 63 characters (older or server-made workspaces).
export const signInSlugMax = 63;
export const signInSlugMessage = "Use de 3 a 63 letras minúsculas, números e hífens (sem hífen nas pontas)";
const signInSlugSchema = deferred(() => slugSchema(signInSlugMax, signInSlugMessage));

const passwordsMatch = "As senhas não conferem";

export const loginSchema = deferred(() =>
  z.object({
    email: emailSchema,
    password: z.string().min(1, { error: "Informe a senha mestra" }),
    tenantSlug: z.union([z.literal(""), signInSlugSchema], { error: signInSlugMessage }).optional(),
  }),
);

export const twoFactorCodeSchema = deferred(() =>
  z.object({
    token: trimmed().regex(/^[0-9]{6,8}$/, { error: "O código tem de 6 a 8 números" }),
  }),
);

export const emailCodeSchema = deferred(() =>
  z.object({
    code: z
      .string()
      .overwrite(stripSpacesAndHyphens)
      .regex(/^[0-9]{8}$/, { error: "Digite o código de 8 dígitos que enviamos por e-mail" }),
  }),
);

/**
 * A hint must not give the password away: it is refused when, trimmed and
 * with letters compared without case, it holds the password or is a piece
 * of it. An empty hint or password reveals nothing.
 */
export function hintRevealsPassword(hint: string | null | undefined, password: string): boolean {
  const h = trimWhiteSpace(hint ?? "").toLowerCase();
  if (h === "" || password === "") return false;
  const p = password.toLowerCase();
  return h.includes(p) || p.includes(h);
}

/** The password change's hint rules: the first one broken, or null. */
export function checkPasswordHint(hint: string, newPassword: string): string | null {
  const h = trimWhiteSpace(hint);
  if (h === "" || newPassword === "") return null;
  if (scalarLength(h) > 50) return "A dica pode ter no máximo 50 caracteres";
  if (hintRevealsPassword(h, newPassword)) return "A dica não pode conter a senha mestra";
  return null;
}

export const registerSchema = deferred(() =>
  z
    .object({
      name: trimmed().min(1, { error: "Informe seu nome" }).max(120),
      email: emailSchema,
      company: trimmed().min(2, { error: "Informe o nome da empresa" }).max(120),
      slug: workspaceSlugSchema,
      password: masterPasswordSchema,
      confirm: z.string(),
      hint: trimmed().max(120).optional(),
    })
    .check((ctx) => {
      const v = ctx.value;
      if (v.password !== v.confirm) ctx.issues.push({ code: "custom", message: passwordsMatch, path: ["confirm"], input: v });
      if (hintRevealsPassword(v.hint, v.password)) {
        ctx.issues.push({ code: "custom", message: "A dica não pode conter a senha", path: ["hint"], input: v });
      }
    }),
);

export const localVaultSchema = deferred(() =>
  z
    .object({
      email: emailSchema,
      name: trimmed().max(120).optional(),
      password: masterPasswordSchema,
      confirm: z.string(),
    })
    .refine((v) => v.password === v.confirm, { error: passwordsMatch, path: ["confirm"] }),
);

export const unlockSchema = deferred(() =>
  z.object({
    password: z.string().min(1, { error: "Informe a senha mestra" }),
  }),
);

export const recoveryCodeSchema = deferred(() =>
  z
    .object({
      code: z
        .string()
        .overwrite((v) => stripSpacesAndHyphens(v.toUpperCase()))
        .regex(/^[0-9A-Z]{32}$/, { error: "O código tem 32 letras e números (8 grupos de 4)" }),
      password: masterPasswordSchema,
      confirm: z.string(),
    })
    .refine((v) => v.password === v.confirm, { error: passwordsMatch, path: ["confirm"] }),
);

export const sslModes = ["disable", "require", "verify-ca", "verify-full"] as const;

export const postgresSchema = deferred(() =>
  z.object({
    host: trimmed()
      .min(1, { error: "Informe o servidor" })
      .regex(/^[A-Za-z0-9.:[\]-]*$/, { error: "Servidor inválido (nome ou IP)" }),
    // An empty text becomes 0 and so fails the lower bound; a text that is no
    // number fails as such.
    port: z.coerce.number().int().min(1, { error: "Porta inválida" }).max(65535, { error: "Porta inválida" }),
    database: trimmed().min(1, { error: "Informe o banco" }).max(63),
    user: trimmed().min(1, { error: "Informe o usuário" }).max(63),
    password: z.string().max(256),
    sslmode: z.enum(sslModes),
    ca: z.string(),
  }),
);

export const lanUserNameSchema = deferred(() =>
  z.object({
    name: trimmed().regex(/^[a-z][a-z0-9_]{2,39}$/, {
      error: "Use 3 a 40 letras minúsculas, números e _, começando por letra",
    }),
  }),
);

export const folderNameSchema = deferred(() =>
  z.object({
    name: trimmed().min(1, { error: "Dê um nome à pasta" }).max(200, { error: "Nome muito longo" }),
  }),
);

export const nameSchema = deferred(() =>
  z.object({
    name: trimmed().min(1, { error: "Dê um nome" }).max(100, { error: "Até 100 caracteres" }),
  }),
);

export const exportSchema = deferred(() =>
  z.discriminatedUnion("format", [
    z.object({ format: z.literal("json") }),
    z.object({
      format: z.literal("json_protected"),
      password: atLeastScalars(8, "A senha do arquivo precisa de pelo menos 8 caracteres"),
    }),
  ]),
);

const schemePattern = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const isSite = (uri: string | null | undefined) => uri === undefined || uri === null || uri === "" || schemePattern.test(uri) || !/\s/.test(uri);

const emptyOr = (pattern: RegExp, message: string) =>
  z
    .string()
    .refine((v) => v === "" || pattern.test(v), { error: message })
    .nullish();

const periodMessage = "Período entre 10 e 300 s";

// The item payload carries many keys this schema does not look at; loose
// objects keep them so the cleaned value is still the whole item.
export const itemSchema = deferred(() =>
  z
    .looseObject({
      Type: z.number().int().min(1).max(5),
      Name: trimmed().min(1, { error: "Dê um nome ao item" }).max(1000),
      Notes: z.string().max(10000, { error: "Notas muito longas" }).nullish(),
      Login: z
        .looseObject({
          Uris: z
            .array(
              z.looseObject({
                Uri: z.string().refine(isSite, { error: "Site inválido" }).nullish(),
              }),
            )
            .nullish(),
        })
        .nullish(),
      Card: z
        .looseObject({
          ExpMonth: emptyOr(/^(?:0?[1-9]|1[0-2])$/, "Mês de validade entre 1 e 12"),
          ExpYear: emptyOr(/^(?:[0-9]{2}|[0-9]{4})$/, "Ano de validade com 2 ou 4 dígitos"),
          Code: emptyOr(/^[0-9]{3,4}$/, "Código de segurança com 3 ou 4 dígitos"),
        })
        .nullish(),
      Authenticator: z
        .looseObject({
          Totp: trimmed().min(1, { error: "Informe a chave do código" }).nullish(),
          Period: z
            .number({ error: periodMessage })
            .int({ error: periodMessage })
            .min(10, { error: periodMessage })
            .max(300, { error: periodMessage })
            .nullish(),
        })
        .nullish(),
    })
    .check((ctx) => {
      const v = ctx.value;
      if (v.Type === 5 && !v.Authenticator?.Totp) {
        ctx.issues.push({ code: "custom", message: "Informe a chave do código", path: ["Authenticator"], input: v });
      }
      // A month alone is no expiry date.
      if (v.Card?.ExpMonth && !v.Card.ExpYear) {
        ctx.issues.push({ code: "custom", message: "Informe o ano de validade", path: ["Card", "ExpYear"], input: v });
      }
    }),
);
