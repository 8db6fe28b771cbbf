// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { commandArguments } from "./command-list";
import { readNativeTable, type NativeArgument } from "./native-table";

// Compares the wrappers with the native command table exported by the C++
// test host. The export's path comes from TESSARY_COMMAND_TABLE; without it
// the comparison is skipped.

const path = process.env.TESSARY_COMMAND_TABLE;
const SKIPPED = "native command table check skipped: set TESSARY_COMMAND_TABLE to the table exported by the C++ test host";
if (!path) console.warn(SKIPPED);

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
      expect(entry.nullable, `${entry.command} may send the required ${arg.key} as null`).not.toContain(arg.key);
    }
  });

  it("every native command has a wrapper", () => {
    const wrapped = new Set(commandArguments.map((e) => e.command));
    expect([...native.keys()].filter((name) => !wrapped.has(name))).toStrictEqual([]);
  });
});

describe.runIf(!path)("native command table", () => {
  it.skip(SKIPPED, () => {});
});
