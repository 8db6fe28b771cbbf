// What a user meets at a glance on a 1280×720 screen: every field reached by
// Tab shows whole, clear of the sticky action row; the strength meter does not
// push the next field; the empty trash and favourites say their own sentence;
// "Adicionar cofre" leads with the new vault and hands the caret back to the
// password; focus rings stand out at 3:1 in both themes; a menu opened while a
// toast shows keeps its items clear of it.
import {
  accountReply,
  assert,
  assertEqual,
  awaitPageReload,
  createVaultByCommands,
  expectMainFrame,
  expectVaultContent,
  expectVisible,
  hostCall,
  openStory,
  closeStory,
  screenshot,
  settledAnimations,
  until,
  hostCallEndingPage,
} from "./harness.mjs";
import { ids, member, openAdminView, openConsole, roles } from "./admin-support.mjs";
import { detailPane, itemRow, sidebarEntry, startNewItem } from "./items-support.mjs";
import { layoutFaults } from "./layout.e2e.mjs";
import { coveredInUse } from "./room.e2e.mjs";
import { openSettingsTab } from "./settings-support.mjs";

const story = {};
const password = "cavalo correto bateria grampo";
const small = { width: 1280, height: 720 };
const sizes = [{ width: 1360, height: 860 }, small];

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
  // A toast waiting its turn is not drawn (nor met by the pointer).
  const drawnToasts = [...document.querySelectorAll(".ts-toast")].filter((t) => getComputedStyle(t).opacity !== "0");
  for (const over of [...document.querySelectorAll(".ts-form-actions, .ts-dialog-header"), ...drawnToasts]) {
    if (over.contains(el)) continue;
    if (meets(over.getBoundingClientRect())) return `"${says}" lies under ${over.className || "a toast"}`;
  }
  return null;
}

/**
 * Tabs through `scope` (a selector) from its first field (or from `start`, a
 * locator) until the focus leaves it or comes back, checking each stop;
 * answers the faults. `least`: the stops it must meet.
 */
async function tabThrough(page, scope, name, { start, least = 3 } = {}) {
  const faults = [];
  await (start ?? page.locator(scope).locator("input:visible, select:visible, textarea:visible, button:visible").first()).focus();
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
  assert(seen.size >= least, `${name}: Tab met only ${seen.size} stops`);
  return faults;
}

// Runs in the page: each visible toast whose box or close button passes the window's edge.
function toastsCut() {
  const cut = [];
  for (const toast of [...document.querySelectorAll(".ts-toast")].filter((t) => getComputedStyle(t).opacity !== "0")) {
    for (const part of [toast, ...toast.querySelectorAll("button")]) {
      const box = part.getBoundingClientRect();
      if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5)
        cut.push(
          `the toast's ${part === toast ? "box" : `"${part.getAttribute("aria-label")}"`} is cut by the window (${Math.round(box.top)}–${Math.round(box.bottom)} of ${innerHeight})`,
        );
    }
  }
  return cut;
}

// Said over several lines, as a sync failure with its cause in full is.
const longFailure = (n) =>
  `o servidor da conta recusou a ligação ${n} porque o certificado apresentado não corresponde ao nome do servidor configurado ` +
  "neste computador; confira o endereço nas configurações de sincronização ou peça ao administrador do workspace um certificado válido";

/** Raises a long error toast, as the native side announces a failed sync after any attempt; answers it once it stands still. */
async function raiseLongToast(page, tag) {
  await hostCall(page, "test_emit", {
    event: "sync-status",
    payload: { state: "error", lastSyncAt: null, message: longFailure(tag), pending: 0, conflicts: 0, report: null },
  });
  const toast = page.locator(".ts-toast").filter({ hasText: tag });
  await expectVisible(toast, `the long toast ${tag}`);
  await page.waitForFunction(() => [...document.querySelectorAll(".ts-toast")].every((t) => ["0", "1"].includes(getComputedStyle(t).opacity)));
  await settledAnimations(page);
  // The page's own answer to the toast comes within a frame or two.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return toast;
}

/**
 * Raises a long error toast at each size and answers what it covers.
 * `crowded`: the screen's controls leave the toast no clear place at the
 * window's right (a column of settings), so it must keep clear of the action
 * rows and of what is in use.
 */
async function longToastFaults(page, screen, { crowded = false } = {}) {
  const faults = [];
  for (const [n, size] of sizes.entries()) {
    await page.setViewportSize(size);
    const toast = await raiseLongToast(page, `${screen}-${n}`);
    const lines = await toast
      .locator(".ts-toast-title")
      .evaluate((t) => Math.round(t.getBoundingClientRect().height / parseFloat(getComputedStyle(t).lineHeight)));
    assert(lines >= 3, `the toast on ${screen} runs over only ${lines} lines`);
    // Over no control, each action row whole and uncovered, and inside the window.
    const laid = await page.evaluate(layoutFaults, { whole: [], oneLine: [], rows: [], level: [], codes: [], headings: null });
    const seen = laid.filter((f) => !crowded || !f.startsWith("the toast "));
    if (crowded) seen.push(...(await toast.evaluate(coveredInUse, [0, 0])).map((f) => `the toast lies over ${f}`));
    for (const fault of [...seen, ...(await page.evaluate(toastsCut))]) faults.push(`${screen} at ${size.width}×${size.height}: ${fault}`);
    await screenshot(page, `glance-toast-${screen}-${size.width}`);
  }
  await page.setViewportSize(sizes[0]);
  return faults;
}

// Members awaiting their access to an organization, their address not verified: a row's menu offers every action.
const crowd = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) =>
  member(n, {
    name: `Pessoa ${n}`,
    emailVerified: false,
    orgs: [{ orgId: ids.org, ouId: `b0000000-0000-4000-8000-00000000000${n}`, orgName: "Acme", status: 1 }],
  }),
);

/** The console's members page, as an owner, listing the crowd. */
async function membersPage(browser) {
  await closeStory(story);
  const opened = await openConsole(browser);
  Object.assign(story, opened);
  const { page } = opened;
  await accountReply(page, "GET", "/api/tenant/members", 200, { data: crowd });
  await accountReply(page, "GET", "/api/tenant/invites", 200, { data: [] });
  await accountReply(page, "GET", "/api/tenant/roles", 200, { data: roles });
  await accountReply(page, "GET", "/api/organizations", 200, { Data: [{ Id: ids.org, Name: "Acme", Type: 0, Status: 2 }] });
  await page.setViewportSize(small);
  await openAdminView(page, "Membros");
  await expectVisible(page.getByRole("button", { name: `Ações de ${crowd.at(-1).email}` }), "the members' rows");
  return page;
}

// Runs in the page on the open menu: what of it lies outside the window, or on a toast.
function menuFaults(menu) {
  const toasts = [...document.querySelectorAll(".ts-toast")].filter((t) => getComputedStyle(t).opacity !== "0");
  if (toasts.length === 0) return ["no toast shows beside the menu"];
  const faults = [];
  const box = menu.getBoundingClientRect();
  if (box.top < -0.5 || box.bottom > innerHeight + 0.5)
    faults.push(`the menu lies at ${Math.round(box.top)}–${Math.round(box.bottom)} of ${innerHeight}`);
  if (menu.scrollHeight > menu.clientHeight + 1 && getComputedStyle(menu).overflowY !== "auto") faults.push("the menu is cut without a scroll");
  const met = toasts
    .map((t) => t.getBoundingClientRect())
    .find((t) => box.bottom > t.top + 0.5 && box.top < t.bottom && box.right > t.left && box.left < t.right);
  if (met) faults.push(`the menu (${Math.round(box.top)}–${Math.round(box.bottom)}) reaches a toast (from ${Math.round(met.top)})`);
  return faults;
}

/**
 * Raises a long toast (`tag`), opens the menu of the member `email` and
 * answers what of it lies outside the window or under a toast, at its first
 * item and at its last, and whether it scrolls.
 */
async function memberMenuFaults(page, email, tag) {
  // One for each menu: a failure toast closes itself after a while.
  await raiseLongToast(page, tag);
  await page.getByRole("button", { name: `Ações de ${email}` }).click();
  const menu = page.getByRole("menu", { name: `Ações de ${email}` });
  await expectVisible(menu, `the menu of ${email}`);
  // Placed, and its first item focused, within a frame of opening.
  await until(`the first item of ${email}'s menu focused`, () => menu.evaluate((m) => m.contains(document.activeElement)));
  const items = await menu.getByRole("menuitem").count();
  assert(items >= 7, `${email}'s menu offers only ${items} items`);
  const noChecks = { whole: [], oneLine: [], rows: [], level: [], codes: [], headings: null };
  // The crowded list leaves the toast no place clear of every control: it keeps clear of the menu, the rows' actions in use and the action rows.
  const crowded = async () => [
    ...(await page.evaluate(layoutFaults, noChecks)).filter((f) => !f.startsWith("the toast ")),
    ...(await page.locator(".ts-toast").first().evaluate(coveredInUse, [0, 0])).map((f) => `the toast lies over ${f}`),
  ];
  const found = [...(await menu.evaluate(menuFaults)), ...(await crowded())];
  // The last item, scrolled to if the menu must scroll, shows clear of the toast too.
  await page.keyboard.press("End");
  found.push(...(await crowded()).map((fault) => `at its last item: ${fault}`));
  const scrolls = await menu.evaluate((m) => m.scrollHeight > m.clientHeight + 1);
  await screenshot(page, `glance-toast-menu-${tag}`);
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });
  // The toasts stacked from the menus before meet the same items.
  return { faults: [...new Set(found.map((fault) => `${email}: ${fault}`))], scrolls };
}

/** A new host and page, the last scenario's closed first. */
async function fresh(browser) {
  await closeStory(story);
  return openStory(browser, story);
}

/** A new host with a vault made by commands, open on its content; answers its page. */
async function freshVault(browser) {
  const { page } = await fresh(browser);
  await createVaultByCommands(page);
  await page.reload();
  await expectVaultContent(page);
  return page;
}

/** A new host whose vault, made by commands, holds one secure note "Uma nota"; answers its page. */
async function vaultWithNote(browser) {
  const page = await freshVault(browser);
  await startNewItem(page, "Nota segura", "Uma nota");
  await page.locator("form.ts-editor").getByRole("button", { name: "Salvar" }).click();
  await page.locator("form.ts-editor").waitFor({ state: "detached" });
  return page;
}

const addVault = (page) => page.getByRole("dialog", { name: "Adicionar cofre" });

async function toUnlockScreen(page) {
  await page.getByRole("button", { name: /^Menu da conta de / }).click();
  await awaitPageReload(page, () => page.getByRole("menuitem", { name: "Bloquear o cofre" }).click());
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
      // The second vault opens over the first: that lock loads the page afresh.
      await hostCallEndingPage(page, "setup_create_local_vault", { input: { email: "bia@exemplo.com", password } });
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
    "every focus ring stands out at 3:1 against its background in both themes: the list, a button",
    async ({ browser }) => {
      // One item, so the list is drawn.
      const page = await vaultWithNote(browser);
      const faults = [];
      for (const scheme of ["light", "dark"]) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
        // The column handles are no Tab stops: the keyboard resizes through the column's shortcut.
        for (const selector of [".ts-item-viewport", ".ts-items-header .ts-btn, .ts-btn"]) {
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
      const page = await freshVault(browser);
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
  [
    "a long error toast lies wholly inside the window and over no control, on the wizard, the main screen and the settings page, at both sizes",
    async ({ browser }) => {
      const { page } = await fresh(browser);
      const faults = [];
      await page.getByRole("button", { name: "Começar" }).click();
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();
      await page.getByRole("button", { name: "Só neste computador" }).click();
      await expectVisible(page.getByLabel("Confirme a senha mestra"), "the wizard's vault form");
      faults.push(...(await longToastFaults(page, "wizard")));

      await createVaultByCommands(page);
      await page.reload();
      await expectVaultContent(page);
      faults.push(...(await longToastFaults(page, "main")));
      await openSettingsTab(page, "Geral");
      faults.push(...(await longToastFaults(page, "settings", { crowded: true })));
      assertEqual(faults, [], "toasts over controls or out of the window");
    },
  ],
  [
    "at 1280×720 every control of each settings tab and of the authenticator's add form reached by Tab shows whole, clear of the action row, a header and a toast",
    async ({ browser }) => {
      const page = await freshVault(browser);
      await page.setViewportSize(small);
      const faults = [];
      await openSettingsTab(page);
      const tabs = await page.getByRole("tablist", { name: "Configurações" }).getByRole("tab").allTextContents();
      assert(tabs.length >= 5, `settings tabs: ${tabs.join(", ")}`);
      let stops = 0;
      for (const tab of tabs) {
        const chosen = page.getByRole("tab", { name: tab, exact: true });
        await chosen.click();
        // A toast showing meanwhile lies over nothing the walk reaches.
        await raiseLongToast(page, `tab-${stops}-${tab}`);
        // From the tab into its panel, as the keyboard goes; a tab with nothing to press has the tab alone.
        const walked = await tabThrough(page, ".ts-settings", `settings tab ${tab}`, { start: chosen, least: 1 });
        faults.push(...walked);
        stops += await page.locator("[role=tabpanel] [data-glance-stop]").count();
      }
      assert(stops > 10, `the settings tabs' walks met only ${stops} controls`);
      await sidebarEntry(page, "Autenticador").click();
      await page.getByRole("button", { name: "Adicionar", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Adicionar código" });
      await expectVisible(dialog.getByLabel("Chave (secret)"), "the authenticator's add form");
      await raiseLongToast(page, "authenticator");
      faults.push(...(await tabThrough(page, "[role=dialog]", "the authenticator's add form")));
      await screenshot(page, "glance-totp-add-focus");
      assertEqual(faults, [], "focused controls out of view");
    },
  ],
  [
    "while a long toast shows, no item of a member's menu lies under the toast at 1280×720, nor in a window too short for the menu, which then scrolls",
    async ({ browser }) => {
      const page = await membersPage(browser);
      const faults = [];
      for (const [n, { email }] of crowd.entries()) faults.push(...(await memberMenuFaults(page, email, `members-${n}`)).faults);
      // What a toast at the window's foot leaves is shorter than the menu.
      await page.setViewportSize({ width: 1280, height: 360 });
      const short = await memberMenuFaults(page, crowd[0].email, "members-short");
      faults.push(...short.faults.map((fault) => `in the short window, ${fault}`));
      assertEqual(faults, [], "menus under the toast");
      assert(short.scrolls, "the menu did not need to scroll in the short window");
    },
  ],
  [
    "after Duplicar the focus stands on a control of the copy whose ring shows at 3:1",
    async ({ browser }) => {
      const page = await vaultWithNote(browser);
      await itemRow(page, "Uma nota").click();
      const duplicate = detailPane(page).getByRole("button", { name: "Duplicar" });
      await expectVisible(duplicate, "the item's Duplicar");
      // By keyboard, as a user who sees the ring does.
      await duplicate.focus();
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
      await until("the copy listed", async () => (await itemRow(page, "Uma nota").count()) === 2);
      await until("the copy shown", async () => (await detailPane(page).getByRole("heading").first().textContent())?.includes("Uma nota") ?? false);
      let where = null;
      await until("the focus on a control with its ring", async () => {
        where = await page.evaluate(() => {
          const el = document.activeElement;
          return el && el !== document.body ? (el.getAttribute("aria-label") ?? el.textContent ?? el.tagName).trim().slice(0, 40) : null;
        });
        return where !== null;
      }).catch(() => {});
      assert(where !== null, "the focus was dropped to the page after Duplicar");
      const ratio = await page.locator(":focus").evaluate(ringContrast);
      assert(ratio >= 3, `the focus after Duplicar ("${where}") shows a ring of ${ratio?.toFixed?.(2) ?? ratio}:1`);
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
