import { buildPostgresUrl, type PostgresForm } from "../api/postgres-url";
import type { StorageTarget } from "../api/types";
import { postgresSchema, validateInput } from "../validation";

export type StorageMode = "sqlite" | "postgres";

export type Built<T> = { ok: true; value: T } | { ok: false; error: string };

/** The checked connection address of the form, or the first failing rule's message. */
export function checkedPostgresUrl(form: PostgresForm): Built<string> {
  const checked = validateInput(postgresSchema, form);
  return checked.ok ? { ok: true, value: buildPostgresUrl(form) } : { ok: false, error: checked.error };
}

/** Where "Alterar e bloquear" moves the vault: the chosen SQLite file (none for the default) or the server. */
export function storageTarget(mode: StorageMode, sqlitePath: string | null, form: PostgresForm): Built<StorageTarget> {
  if (mode === "sqlite") return { ok: true, value: { mode: "sqlite", path: sqlitePath } };
  const url = checkedPostgresUrl(form);
  return url.ok ? { ok: true, value: { mode: "postgres", url: url.value } } : url;
}
