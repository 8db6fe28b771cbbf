// @vitest-environment node
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { colorTokens } from "./tokens";

const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "tokens.css"), "utf8");

function block(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf("}", start));
  const out = new Map<string, string>();
  for (const m of body.matchAll(/(--ts-[a-z0-9-]+):\s*([^;]+);/g)) out.set(m[1]!, m[2]!.trim());
  return out;
}

describe("colour tokens", () => {
  const light = block(":root");
  const dark = block(":root.dark");
  const names = Object.values(colorTokens);

  it("declares the same 21 tokens in both variants, one per role", () => {
    expect(names).toHaveLength(21);
    expect(new Set(names).size).toBe(21);
    expect([...light.keys()].sort()).toEqual([...names].sort());
    expect([...dark.keys()].sort()).toEqual([...names].sort());
  });

  it.each(names)("%s is a hex colour in both variants; only the primary blue is shared", (name) => {
    const l = light.get(name)!;
    const d = dark.get(name)!;
    expect(l).toMatch(/^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/);
    expect(d).toMatch(/^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/);
    if (name === "--ts-primary") expect(l).toBe(d);
    else expect(l).not.toBe(d);
  });

  it("declares the colour scheme with each variant", () => {
    expect(css).toMatch(/:root \{\s*color-scheme: light;/);
    expect(css).toMatch(/:root\.dark \{\s*color-scheme: dark;/);
  });
});
