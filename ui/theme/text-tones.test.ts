import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// The faint tone is for decoration only: as text it falls under the contrast
// minimum in both themes, and a bare <button> keeps the browser's dark text
// on the dark theme's ground.
const rule = (file: string, selector: string) => {
  const css = readFileSync(new URL(file, import.meta.url), "utf8");
  const start = css.indexOf(`${selector} {`);
  expect(start, `${selector} in ${file}`).toBeGreaterThanOrEqual(0);
  return css.slice(start, css.indexOf("}", start));
};

describe("text tones that must stay legible", () => {
  it.each([
    ["./base.css", ".ts-section-heading"],
    ["../detail/detail.css", ".ts-detail-footer"],
  ])("%s %s uses the muted tone, not the faint one", (file, selector) => {
    const body = rule(file, selector);
    expect(body).toContain("color: var(--ts-text-muted)");
    expect(body).not.toContain("--ts-text-faint");
  });

  it.each([".ts-image-drop", ".ts-totp-batch-entry"])("%s inherits the page's text colour and has no button face", (selector) => {
    const body = rule("../totp/totp.css", selector);
    expect(body).toContain("color: inherit");
    expect(body).toContain("background: transparent");
  });
});
