export type SslMode = "verify-full" | "verify-ca" | (string & {});

/** The PostgreSQL connection form, every field as typed. */
export interface PostgresForm {
  host: string;
  port: string;
  database: string;
  user: string;
  password: string;
  sslmode: SslMode;
  /** Path of a certificate-authority file, or empty. */
  ca: string;
}

/** A new connection form: the office server's usual port and database, certificate checks on. */
export const defaultPostgresForm: PostgresForm = {
  host: "",
  port: "5432",
  database: "tessary",
  user: "",
  password: "",
  sslmode: "verify-full",
  ca: "",
};

const unreserved = /[A-Za-z0-9\-_.!~*'()]/;
const utf8 = new TextEncoder();

/**
 * Percent-encodes every character but letters, digits and - _ . ! ~ * ' ( )
 * as the upper-case escapes of its UTF-8 bytes. Unlike encodeURIComponent it
 * never throws: a lone surrogate is written as the replacement character.
 */
export function percentEncode(text: string): string {
  let out = "";
  for (const ch of text) {
    if (unreserved.test(ch)) {
      out += ch;
      continue;
    }
    for (const byte of utf8.encode(ch)) out += `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}

// An IPv6 literal must be bracketed in an address, or its colons read as the port.
function hostPart(host: string): string {
  const trimmed = host.trim();
  return trimmed.includes(":") && !trimmed.startsWith("[") ? `[${trimmed}]` : trimmed;
}

/** The connection address the storage commands take, built from the form. */
export function buildPostgresUrl(form: PostgresForm): string {
  const user = percentEncode(form.user.trim());
  const password = form.password ? `:${percentEncode(form.password)}` : "";
  const port = form.port.trim() || "5432";
  const database = percentEncode(form.database.trim());
  const ca = form.ca && form.sslmode !== "disable" ? `&sslrootcert=${percentEncode(form.ca)}` : "";
  return `postgres://${user}${password}@${hostPart(form.host)}:${port}/${database}?sslmode=${form.sslmode}${ca}`;
}

/** The certificate-verification choices of the connection forms, in display order. */
export const sslModeOptions: readonly { value: SslMode; label: string }[] = [
  { value: "verify-full", label: "Verificar certificado e nome do servidor (recomendado)" },
  { value: "verify-ca", label: "Verificar certificado (sem conferir o nome)" },
];
