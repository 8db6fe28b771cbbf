// What a user meets at a glance on a 1280×720 screen: every field reached by
// Tab shows whole, clear of the sticky action row; the strength meter does not
// push the next field; the empty trash and favourites say their own sentence;
// "Adicionar cofre" leads with the new vault and hands the caret back to the
// password; focus rings stand out at 3:1 in both themes.
import {
  assert,
  assertEqual,
  createVaultByCommands,
  expectMainFrame,
  expectVaultContent,
  expectVisible,
  hostCall,
  openStory,
  closeStory,
  screenshot,
  until,
} from "./harness.mjs";
import { sidebarEntry, startNewItem } from "./items-support.mjs";

const story = {};
const password = "cavalo correto bateria grampo";
const small = { width: 1280, height: 720 };

// Runs in the page: why the focused element is not wholly in view, or null.
function focusFault() {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const box = el.getBoundingClientRect();
  const says = (el.getAttribute("aria-label") || el.id || el.textContent || el.tagName).trim().slice(0, 40);
  const within = (outer) =>
    box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5 && box.left >= outer.left - 0.5 && box.right <= outer.right + 0.5;
  if (!within({ top: 0, left: 0, bottom: innerHeight, right: innerWidth })) return `"${says}" lies outside the window`;
  for (let up = el.parentElement; up; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (/(auto|scroll|hidden)/.test(style.overflowY) && !within(up.getBoundingClientRect()))
      return `"${says}" is cut by its scroller ${up.className}`;
  }
  const meets = (r) =>
    r.width > 0 && r.height > 0 && r.top < box.bottom - 0.5 && r.bottom > box.top + 0.5 && r.left < box.right && r.right > box.left;
  for (const over of document.querySelectorAll(".ts-form-actions, .ts-dialog-header, [data-sonner-toast]")) {
    if (over.contains(el)) continue;
    if (meets(over.getBoundingClientRect())) return `"${says}" lies under ${over.className || "a toast"}`;
  }
  return null;
}

/**
 * Tabs through `scope` (a selector) from its first field until the focus
 * leaves it or comes back, checking each stop; answers the faults.
 */
async function tabThrough(page, scope, name) {
  const faults = [];
  await page.locator(scope).locator("input:visible, select:visible, textarea:visible, button:visible").first().focus();
  const seen = new Set();
  for (let step = 0; step < 60; step += 1) {
    const where = await page.evaluate((s) => {
      const el = document.activeElement;
      const inside = !!el && !!document.querySelector(s)?.contains(el);
      if (inside && !el.dataset.glanceStop) el.dataset.glanceStop = String(Math.random());
      return inside ? el.dataset.glanceStop : null;
    }, scope);
    if (!where || seen.has(where)) break;
    seen.add(where);
    // The page's own scroll after the focus lands within a frame or two.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const fault = await page.evaluate(focusFault);
    if (fault) faults.push(`${name}: ${fault}`);
    await page.keyboard.press("Tab");
  }
  assert(seen.size > 2, `${name}: Tab met only ${seen.size} stops`);
  return faults;
}

/** A new host and page, the last scenario's closed first. */
async function fresh(browser) {
  await closeStory(story);
  return openStory(browser, story);
}

const addVault = (page) => page.getByRole("dialog", { name: "Adicionar cofre" });

async function toUnlockScreen(page) {
  await page.getByRole("button", { name: /^Menu da conta de / }).click();
  await page.getByRole("menuitem", { name: "Bloquear o cofre" }).click();
  await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
}

export const scenarios = [
  [
    "at 1280×720 every field the wizard, Adicionar cofre, and the item editor reach by Tab shows whole, clear of the action row",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      await page.setViewportSize(small);
      const faults = [];
      // The wizard's local vault form, typed into so the meter shows.
      await page.getByRole("button", { name: "Começar" }).click();
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();
      await page.getByRole("button", { name: "Só neste computador" }).click();
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      faults.push(...(await tabThrough(page, "form.ts-panel", "wizard")));
      await screenshot(page, "glance-wizard-focus");

      // The vault made by commands; its main frame.
      await createVaultByCommands(page);
      await page.reload();
      await expectVaultContent(page);
      for (const type of ["Login", "Nota segura", "Cartão", "Identidade"]) {
        await startNewItem(page, type, `Item ${type}`);
        faults.push(...(await tabThrough(page, "form.ts-editor", `editor of ${type}`)));
        await page.locator("form.ts-editor").getByRole("button", { name: "Cancelar" }).click();
        await page.locator("form.ts-editor").waitFor({ state: "detached" });
      }
      await toUnlockScreen(page);
      await page.getByRole("button", { name: "Adicionar outro cofre" }).click();
      await addVault(page)
        .getByRole("button", { name: /^Só neste computador/ })
        .click();
      await addVault(page).getByLabel("Senha mestra", { exact: true }).fill(password);
      faults.push(...(await tabThrough(page, "[role=dialog] form", "Adicionar cofre")));
      await screenshot(page, "glance-add-vault-focus");
      assertEqual(faults, [], "focused fields out of view");
    },
  ],
  [
    "the strength meter's room is held: typing the first password moves no field below it",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      await page.getByRole("button", { name: "Começar" }).click();
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();
      await page.getByRole("button", { name: "Só neste computador" }).click();
      const confirm = page.getByLabel("Confirme a senha mestra");
      const before = (await confirm.boundingBox()).y;
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await expectVisible(page.locator(".ts-meter"), "the strength meter");
      assertEqual((await confirm.boundingBox()).y, before, "the confirmation's top after the meter showed");
    },
  ],
  [
    "an empty trash and empty favourites say their own sentence while the vault holds items",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      await createVaultByCommands(page);
      await page.reload();
      await expectMainFrame(page);
      await startNewItem(page, "Nota segura", "Uma nota");
      await page.locator("form.ts-editor").getByRole("button", { name: "Salvar" }).click();
      await page.locator("form.ts-editor").waitFor({ state: "detached" });
      await sidebarEntry(page, "Lixeira").click();
      await expectVisible(page.getByText("A lixeira está vazia.", { exact: true }), "the empty trash's own sentence");
      await sidebarEntry(page, "Favoritos").click();
      await expectVisible(page.getByText("Nenhum favorito aqui ainda.", { exact: true }), "the empty favourites' own sentence");
      assertEqual(await page.getByText(/^Há itens aqui, mas nenhum com/).count(), 0, "a mode read as a filter");
    },
  ],
  [
    "Adicionar cofre leads with the new vault, and the caret goes to the password after choosing a vault or coming back",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      await createVaultByCommands(page);
      await hostCall(page, "setup_create_local_vault", { input: { email: "bia@exemplo.com", password } });
      await page.reload();
      await expectMainFrame(page);
      await toUnlockScreen(page);
      const field = page.getByLabel("Senha mestra", { exact: true });
      const focused = () => field.evaluate((el) => el === document.activeElement);
      // Choosing a vault puts the caret in its password.
      const select = page.getByLabel("Cofre", { exact: true });
      const other = await select.evaluate((s) => [...s.options].find((o) => !o.selected).value);
      // As a user does: the select holds the focus while the choice is made.
      await select.focus();
      await select.selectOption(other);
      await until("the caret in the password after choosing a vault", focused);

      await page.getByRole("button", { name: "Adicionar outro cofre" }).click();
      const existing = addVault(page).getByRole("button", { name: "Usar cofre existente" });
      await expectVisible(existing, "the existing vault's button");
      // Not filled: the dialog's own choices lead.
      const filled = await existing.evaluate((b) => getComputedStyle(b).backgroundColor);
      const page_bg = await addVault(page).evaluate((d) => getComputedStyle(d).backgroundColor);
      assert(!/rgb\(70, 95, 255\)/.test(filled), `the existing vault's button is filled (${filled} on ${page_bg})`);
      await existing.click();
      await addVault(page).waitFor({ state: "detached" });
      await until("the caret in the password back from Usar cofre existente", focused);
    },
  ],
  [
    "every focus ring stands out at 3:1 against its background in both themes: the column handles, the list, a button",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      await createVaultByCommands(page);
      await page.reload();
      await expectVaultContent(page);
      // One item, so the list is drawn.
      await startNewItem(page, "Nota segura", "Uma nota");
      await page.locator("form.ts-editor").getByRole("button", { name: "Salvar" }).click();
      await page.locator("form.ts-editor").waitFor({ state: "detached" });
      const faults = [];
      for (const scheme of ["light", "dark"]) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
        for (const selector of [".ts-col-handle", ".ts-item-viewport", ".ts-items-header .ts-btn, .ts-btn"]) {
          const target = page.locator(selector).first();
          await target.focus();
          await page.keyboard.press("Shift+Tab");
          await page.keyboard.press("Tab");
          const ratio = await target.evaluate(ringContrast);
          if (!(ratio >= 3)) faults.push(`${scheme}: ${selector} shows a ring of ${ratio?.toFixed?.(2) ?? ratio}:1`);
        }
      }
      await page.emulateMedia({ colorScheme: "light" });
      assertEqual(faults, [], "faint focus rings");
    },
  ],
  [
    "the Autenticador header keeps its subtitle on at most two lines, and the folded menu shows the whole avatar, at 1280×720",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      await createVaultByCommands(page);
      await page.reload();
      await expectVaultContent(page);
      await page.setViewportSize(small);
      await sidebarEntry(page, "Autenticador").click();
      const subtitle = page.locator(".ts-totp-header p");
      await expectVisible(subtitle, "the Autenticador subtitle");
      const lines = await subtitle.evaluate((p) => Math.round(p.getBoundingClientRect().height / parseFloat(getComputedStyle(p).lineHeight)));
      assert(lines <= 2, `the subtitle runs over ${lines} lines`);
      await page.getByRole("button", { name: "Recolher menu" }).click();
      await expectVisible(page.getByRole("button", { name: "Expandir menu" }), "the folded menu");
      const cut = await page.evaluate(() => {
        const sidebar = document.querySelector(".ts-sidebar").getBoundingClientRect();
        return [...document.querySelectorAll(".ts-sidebar-account .ts-account-avatar, .ts-sidebar-account button")]
          .map((el) => [el.getAttribute("aria-label") ?? el.className, el.getBoundingClientRect()])
          .filter(([, r]) => r.left < sidebar.left - 0.5 || r.right > sidebar.right + 0.5)
          .map(([what]) => what);
      });
      assertEqual(cut, [], "account controls cut by the folded menu's edge");
      await page.getByRole("button", { name: "Expandir menu" }).click();
    },
  ],
];

// Runs in the page on a focused element: the contrast of its focus indicator
// (outline, box-shadow ring or its own background) against what lies behind it.
function ringContrast(el) {
  if (!el.matches(":focus-visible")) return "not focus-visible";
  const parse = (c) => {
    const m = /rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:,? \/? ?([\d.]+))?\)/.exec(c) ?? [];
    return m.length ? { r: +m[1], g: +m[2], b: +m[3], a: m[4] === undefined ? 1 : +m[4] } : null;
  };
  const lum = ({ r, g, b }) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  let back = null;
  for (let up = el.parentElement; up && !back; up = up.parentElement) {
    const c = parse(getComputedStyle(up).backgroundColor);
    if (c && c.a > 0.9) back = c;
  }
  back ??= { r: 255, g: 255, b: 255, a: 1 };
  const over = (c) => ({ r: c.r * c.a + back.r * (1 - c.a), g: c.g * c.a + back.g * (1 - c.a), b: c.b * c.a + back.b * (1 - c.a) });
  const style = getComputedStyle(el);
  const candidates = [];
  if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2) candidates.push(parse(style.outlineColor));
  const shadow = /(rgba?\([^)]*\))/.exec(style.boxShadow);
  if (shadow) candidates.push(parse(shadow[1]));
  candidates.push(parse(style.backgroundColor));
  const ratio = (c) => {
    const [a, b] = [lum(over(c)), lum(back)].sort((x, y) => y - x);
    return (a + 0.05) / (b + 0.05);
  };
  return Math.max(0, ...candidates.filter(Boolean).map(ratio));
}

export async function teardown() {
  await closeStory(story);
}
