// @vitest-environment node
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { contrastRatio } from "./contrast";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const read = (file: string) => readFileSync(join(ui, file), "utf8");
const tokens = read("theme/tokens.css");

function variant(selector: string): Map<string, string> {
  const start = tokens.indexOf(`${selector} {`);
  const body = tokens.slice(start, tokens.indexOf("}", start));
  // Three-digit colours written out, so every value reads the same way.
  const full = (hex: string) => (hex.length === 4 ? `#${[...hex.slice(1)].map((c) => c + c).join("")}` : hex);
  return new Map([...body.matchAll(/(--ts-[a-z0-9-]+):\s*(#[0-9a-f]{6}|#[0-9a-f]{3});/g)].map((m) => [m[1]!, full(m[2]!)]));
}

const contrast = contrastRatio;

/** The colour token a rule's text takes. */
function textToken(file: string, selector: string): string {
  const css = read(file);
  const start = css.indexOf(`${selector} {`);
  expect(start).toBeGreaterThanOrEqual(0);
  const body = css.slice(start, css.indexOf("}", start));
  return /(?:^|[\s;{])color:\s*var\((--ts-[a-z0-9-]+)\)/.exec(body)![1]!;
}

// Small text that carries words (headings of panels, an item's dates) must
// read on the page and on cards in both themes (4.5:1).
describe.each([
  ["theme/base.css", ".ts-section-heading"],
  ["detail/detail.css", ".ts-detail-footer"],
])("%s %s", (file, selector) => {
  it.each([":root", ":root.dark"])("reads on the background and the surface in %s", (root) => {
    const colours = variant(root);
    const text = colours.get(textToken(file, selector))!;
    for (const ground of ["--ts-bg", "--ts-surface", "--ts-surface-2"]) {
      expect(contrast(text, colours.get(ground)!)).toBeGreaterThanOrEqual(4.5);
    }
  });
});

/** The colour a rule gives its text: a token's value in the variant, or a written hex colour. */
function ruleColour(file: string, selector: string, colours: Map<string, string>): string {
  const css = read(file);
  const start = css.indexOf(`${selector} {`);
  expect(start).toBeGreaterThanOrEqual(0);
  const body = css.slice(start, css.indexOf("}", start));
  const value = /(?:^|[\s;{])color:\s*([^;]+);/.exec(body)![1]!.trim();
  const token = /^var\((--ts-[a-z0-9-]+)\)$/.exec(value);
  return token ? colours.get(token[1]!)! : value === "#fff" ? "#ffffff" : value;
}

// A filled button's words on its own fill (4.5:1), the dark variant taking
// its own rule where it has one.
describe.each([
  [":root", ".ts-btn-danger", "--ts-danger"],
  [":root.dark", ":root.dark .ts-btn-danger", "--ts-danger"],
  [":root", ".ts-btn-primary", "--ts-primary"],
])("%s %s", (root, selector, fill) => {
  it("reads on its fill", () => {
    const colours = variant(root);
    expect(contrast(ruleColour("kit/kit.css", selector, colours), colours.get(fill)!)).toBeGreaterThanOrEqual(4.5);
  });
});

// The tree's counts sit on the column, on a row under the pointer and on the
// selected row, in both themes.
describe("vault/vault.css .ts-tree-count", () => {
  it.each([":root", ":root.dark"])("reads on every ground of a tree row in %s", (root) => {
    const colours = variant(root);
    const text = colours.get(textToken("vault/vault.css", ".ts-tree-count"))!;
    for (const ground of ["--ts-surface", "--ts-surface-hover", "--ts-primary-surface"]) {
      expect(contrast(text, colours.get(ground)!), ground).toBeGreaterThanOrEqual(4.5);
    }
  });
});

// The account menu's round avatar once shared the item icon's class, and its
// blue ink won over the initials' white wherever its sheet loaded last.
it("no sheet but the item icon's own styles its class", () => {
  expect(read("main/main.css")).not.toMatch(/\.ts-avatar\b/);
});
