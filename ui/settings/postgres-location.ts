import { defaultPostgresForm, type PostgresForm } from "../api/postgres-url";

export { defaultPostgresForm };

// user@host:port/database, the user and the port optional; a query ends the database.
const locationShape = /^(?:([^@]*)@)?([^:/@]+)(?::(\d+))?\/([^?]*)/;

/** Percent-decodes a text, or gives it back as written when an escape is malformed. */
export function decodeOrKeep(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/**
 * The connection form filled from the display form of the current location.
 * The location comes from the native side but is not checked here, so a bad
 * escape in it must not throw while the tab draws. Password, TLS mode and CA
 * always start from their defaults.
 */
export function parsePostgresLocation(location: string | null | undefined): PostgresForm {
  const match = location ? locationShape.exec(location.trim()) : null;
  if (!match) return { ...defaultPostgresForm };
  const [, user, host, port, database] = match;
  return {
    ...defaultPostgresForm,
    user: user ?? "",
    host,
    port: port ?? "5432",
    database: decodeOrKeep(database),
  };
}
