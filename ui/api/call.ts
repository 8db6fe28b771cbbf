import { invokeCommand } from "../bridge/commands";

/** A copy of the record without its undefined members, so those keys stay absent from the JSON. */
export function withoutUndefined<T extends object>(record: T): T {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) {
    if (value !== undefined) out[key] = value;
  }
  return out as T;
}

/** A copy of the record without the named members when they are undefined, null or the empty text. */
export function withoutEmpty<T extends object>(record: T, keys: readonly (keyof T)[]): T {
  const out = { ...withoutUndefined(record) } as Record<string, unknown>;
  for (const key of keys) {
    const value = out[key as string];
    if (value === null || value === "") delete out[key as string];
  }
  return out as T;
}

/** Invokes one command; undefined arguments are left out, everything else goes as given. */
export function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invokeCommand<T>(command, withoutUndefined(args));
}
