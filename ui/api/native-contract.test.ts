import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { commandArguments } from "./command-list";

// Compares the wrappers with the native command table exported by the C++
// test host. The export's path comes from TESSARY_COMMANDS_JSON; without it
// the comparison is skipped.

interface NativeArgument {
  key: string;
  required: boolean;
}

type RawArgument = string | { key?: string; name?: string; required?: boolean; optional?: boolean };
type RawCommand = { name?: string; command?: string; args?: RawArgument[]; arguments?: RawArgument[]; keys?: RawArgument[] };

function readArgument(raw: RawArgument): NativeArgument {
  if (typeof raw === "string") return { key: raw, required: true };
  const key = raw.key ?? raw.name ?? "";
  return { key, required: raw.required ?? !(raw.optional ?? false) };
}

/** Accepts a list of commands, {commands: [...]}, or an object keyed by command name. */
function readNativeTable(text: string): Map<string, NativeArgument[]> {
  const json = JSON.parse(text) as unknown;
  const list = Array.isArray(json) ? json : (json as { commands?: unknown }).commands ?? json;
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

const path = process.env.TESSARY_COMMANDS_JSON;

describe.skipIf(!path)("wrappers against the native command table", () => {
  const native = path ? readNativeTable(readFileSync(path, "utf8")) : new Map<string, NativeArgument[]>();

  it("the export holds commands", () => {
    expect(native.size).toBeGreaterThan(0);
  });

  it.each(commandArguments.map((entry) => [entry.wrapper, entry] as const))("%s", (_wrapper, entry) => {
    const args = native.get(entry.command);
    expect(args, `${entry.command} is not in the native table`).toBeDefined();
    const nativeKeys = args!.map((a) => a.key);
    for (const key of entry.keys) expect(nativeKeys, `${entry.command} reads no key ${key}`).toContain(key);
    for (const arg of args!) {
      if (!arg.required) continue;
      expect(entry.keys, `${entry.command} needs ${arg.key}`).toContain(arg.key);
      expect(entry.mayOmit, `${entry.command} may leave out the required ${arg.key}`).not.toContain(arg.key);
    }
  });

  it("every native command has a wrapper", () => {
    const wrapped = new Set(commandArguments.map((e) => e.command));
    expect([...native.keys()].filter((name) => !wrapped.has(name))).toStrictEqual([]);
  });
});

describe.runIf(!path)("native command table", () => {
  it.skip("skipped: set TESSARY_COMMANDS_JSON to the command table exported by the C++ test host", () => {});
});

export { readNativeTable };
