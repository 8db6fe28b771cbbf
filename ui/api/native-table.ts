// Reads the native command table as the C++ test host exports it: the
// command names with their argument keys and whether each is required.

export interface NativeArgument {
  key: string;
  required: boolean;
}

type RawArgument = string | { key?: string; name?: string; required?: boolean; optional?: boolean; type?: string };
type RawCommand = { name?: string; command?: string; args?: RawArgument[]; arguments?: RawArgument[]; keys?: RawArgument[] };

function readArgument(raw: RawArgument): NativeArgument {
  if (typeof raw === "string") return { key: raw, required: true };
  const key = raw.key ?? raw.name ?? "";
  return { key, required: raw.required ?? !(raw.optional ?? /optional/i.test(raw.type ?? "")) };
}

/** Accepts a list of commands, {commands: [...]}, or an object keyed by command name. */
export function readNativeTable(text: string): Map<string, NativeArgument[]> {
  const json = JSON.parse(text) as unknown;
  const list = Array.isArray(json) ? json : ((json as { commands?: unknown }).commands ?? json);
  const table = new Map<string, NativeArgument[]>();
  if (Array.isArray(list)) {
    for (const raw of list as RawCommand[]) {
      const name = raw.name ?? raw.command ?? "";
      table.set(name, (raw.args ?? raw.arguments ?? raw.keys ?? []).map(readArgument));
    }
  } else {
    for (const [name, raw] of Object.entries(list as Record<string, RawArgument[] | RawCommand>)) {
      const args = Array.isArray(raw) ? raw : (raw.args ?? raw.arguments ?? raw.keys ?? []);
      table.set(name, args.map(readArgument));
    }
  }
  return table;
}
