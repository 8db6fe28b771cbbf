// Toasts move nothing and cover no control, at 1360×860 and at 1280×720:
// while a long toast comes and goes the sidebar keeps its entries where they
// were, the main column its controls (the item editor's action row at its
// foot included), the unlock screen its form, and an open dialog neither
// moves nor lies under the toast; the toast stands inside the zone the page
// keeps free for it. A deleted item's toast offers "Desfazer", which brings
// the item back from the trash.
import {
  accessibilityViolations,
  assert,
  assertEqual,
  awaitPageReload,
  closeStory,
  expectVisible,
  hostCall,
  openLocalVault,
  screenshot,
  settledAnimations,
  until,
} from "./harness.mjs";
import { detailPane, editorForm, itemRow, saveItem, searchBox, sidebarEntry, startNewItem } from "./items-support.mjs";
import { layoutFaults } from "./layout.e2e.mjs";
import { coveredInUse } from "./room.e2e.mjs";

const story = {};
const sizes = [
  { width: 1360, height: 860 },
  { width: 1280, height: 720 },
];
const noChecks = { whole: [], oneLine: [], rows: [], level: [], codes: [], headings: null };

const longFailure = (tag) =>
  `o servidor da conta recusou a ligação ${tag} porque o certificado apresentado não corresponde ao nome do servidor configurado ` +
  "neste computador; confira o endereço nas configurações de sincronização ou peça ao administrador do workspace um certificado válido";

// By the page's own class for its toasts.
const toastOf = (page, text) => page.locator(".ts-toast").filter({ hasText: text });

/** Raises a long error toast (`message`, holding `tag`), as the native side announces a failed sync; answers it once it stands still. */
async function raiseLongToast(page, tag, message = longFailure(tag)) {
  await hostCall(page, "test_emit", {
    event: "sync-status",
    payload: { state: "error", lastSyncAt: null, message, pending: 0, conflicts: 0, report: null },
  });
  const toast = toastOf(page, tag);
  await expectVisible(toast, `the long toast ${tag}`);
  await settledAnimations(page);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return toast;
}

/** Closes a toast by its own button and waits until it has left. */
async function closeToast(page, toast) {
  await toast.getByRole("button", { name: "Fechar notificação" }).click();
  await toast.waitFor({ state: "detached" });
  await page.mouse.move(0, 0);
  await settledAnimations(page);
}

const boxesOf = (locators) => Promise.all(locators.map((l) => l.boundingBox()));

// Runs in the page on a toast: how it passes the zone marked as where toasts stand, or null.
function outsideZone(toast) {
  const zone = document.querySelector(".ts-toast-zone")?.getBoundingClientRect();
  if (!zone) return "no zone marks where toasts stand";
  const box = toast.getBoundingClientRect();
  const inside = box.top >= zone.top - 0.5 && box.bottom <= zone.bottom + 0.5 && box.left >= zone.left - 0.5 && box.right <= zone.right + 0.5;
  const span = (r) => `${Math.round(r.left)}–${Math.round(r.right)} × ${Math.round(r.top)}–${Math.round(r.bottom)}`;
  return inside ? null : `the toast (${span(box)}) passes its zone (${span(zone)})`;
}

/**
 * The boxes of `parts` while no toast shows, while a long one shows, and once
 * it has gone: answers what moved or lies under it. `crowded`: the screen
 * leaves the toast no place clear of every control (fields fill the column),
 * so it must only keep clear of the action rows and of what is in use.
 */
async function stillWhileToasts(page, parts, tag, { crowded = false } = {}) {
  const faults = [];
  const before = await boxesOf(parts.map(([, l]) => l));
  const toast = await raiseLongToast(page, tag);
  const during = await boxesOf(parts.map(([, l]) => l));
  const layout = (await page.evaluate(layoutFaults, noChecks)).filter((f) => !crowded || !f.startsWith("the toast "));
  faults.push(...layout.map((f) => `${tag}: ${f}`));
  if (crowded) faults.push(...(await toast.evaluate(coveredInUse, [0, 0])).map((f) => `${tag}: the toast lies over ${f}`));
  const passes = await toast.evaluate(outsideZone);
  if (passes) faults.push(`${tag}: ${passes}`);
  await screenshot(page, `toasts-${tag}`);
  await closeToast(page, toast);
  const after = await boxesOf(parts.map(([, l]) => l));
  parts.forEach(([name], i) => {
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    if (!same(before[i], during[i]))
      faults.push(`${tag}: "${name}" moved while the toast showed (${JSON.stringify(before[i])} → ${JSON.stringify(during[i])})`);
    if (!same(before[i], after[i])) faults.push(`${tag}: "${name}" moved once the toast left`);
  });
  return faults;
}

/** A new host on a local vault, the last scenario's closed first. */
async function freshVault(browser) {
  await closeStory(story);
  return openLocalVault(browser, story);
}

export const scenarios = [
  [
    "while a long toast comes and goes, the sidebar's entries and an open dialog keep their place and nothing lies under the toast, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const faults = [];
      const sidebar = ["Envios seguros", "Configurações", "Ajuda"].map((name) => [name, sidebarEntry(page, name)]);
      for (const size of sizes) {
        await page.setViewportSize(size);
        await settledAnimations(page);
        faults.push(...(await stillWhileToasts(page, sidebar, `sidebar-${size.width}`)));
      }
      await sidebarEntry(page, "Autenticador").click();
      await page.getByRole("button", { name: "Adicionar", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Adicionar código" });
      await expectVisible(dialog, "the authenticator's add dialog");
      const parts = [
        ["the dialog", dialog],
        ["its first field", dialog.getByLabel("Chave (secret)")],
      ];
      for (const size of sizes) {
        await page.setViewportSize(size);
        await settledAnimations(page);
        faults.push(...(await stillWhileToasts(page, parts, `dialog-${size.width}`)));
      }
      assertEqual(faults, [], "what moved or lay under a toast");
    },
  ],
  [
    "while a long toast comes and goes, the main column's controls and the unlock screen's form keep their place, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const faults = [];
      await startNewItem(page, "Nota segura", "Nota da lista");
      await saveItem(page, "Nota da lista");
      // A login's editor is taller than the column: its action row stands at the column's foot.
      const editor = await startNewItem(page, "Login", "Login novo");
      const main = [
        ["the search field", searchBox(page)],
        ["the list's row", itemRow(page, "Nota da lista")],
        ["the editor's name", editor.getByPlaceholder("Nome do item")],
        ["Salvar", editor.getByRole("button", { name: "Salvar" })],
        ["Cancelar", editor.getByRole("button", { name: "Cancelar" })],
      ];
      for (const size of sizes) {
        await page.setViewportSize(size);
        await settledAnimations(page);
        faults.push(...(await stillWhileToasts(page, main, `main-${size.width}`, { crowded: true })));
      }
      await editorForm(page).getByRole("button", { name: "Cancelar" }).click();
      await page.locator("form.ts-editor").waitFor({ state: "detached" });
      // A screen without a sidebar: the unlock screen's form stands in the middle of the window.
      await page.getByRole("button", { name: /^Menu da conta de / }).click();
      await awaitPageReload(page, () => page.getByRole("menuitem", { name: "Bloquear o cofre" }).click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
      const unlock = [
        ["the master password", page.getByLabel("Senha mestra", { exact: true })],
        ["Desbloquear", page.getByRole("button", { name: "Desbloquear", exact: true })],
      ];
      for (const size of sizes) {
        await page.setViewportSize(size);
        await settledAnimations(page);
        faults.push(...(await stillWhileToasts(page, unlock, `unlock-${size.width}`)));
      }
      assertEqual(faults, [], "what moved or lay under a toast");
    },
  ],
  [
    "a failure longer than three lines keeps its toast inside its zone, its text scrolling in place and reached by the keyboard, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const faults = [];
      for (const size of sizes) {
        await page.setViewportSize(size);
        const tag = `longer-${size.width}`;
        const toast = await raiseLongToast(page, tag, `${longFailure(tag)}; ${longFailure("de novo")}`);
        const text = toast.locator(".ts-toast-text");
        const { overflows, stop } = await text.evaluate((t) => ({ overflows: t.scrollHeight > t.clientHeight + 1, stop: t.tabIndex === 0 }));
        assert(overflows, `the text of ${tag} fits in three lines`);
        if (!stop) faults.push(`${tag}: the scrolling text is no Tab stop`);
        const passes = await toast.evaluate(outsideZone);
        if (passes) faults.push(`${tag}: ${passes}`);
        faults.push(...(await page.evaluate(layoutFaults, noChecks)).map((f) => `${tag}: ${f}`));
        faults.push(...(await accessibilityViolations(page)).map((v) => `${tag}: ${v}`));
        // The keyboard reaches its last words.
        await text.focus();
        await page.keyboard.press("End");
        await until(`the end of ${tag}'s text in view`, () => text.evaluate((t) => t.scrollTop + t.clientHeight >= t.scrollHeight - 1));
        await screenshot(page, `toasts-${tag}`);
        await closeToast(page, toast);
      }
      assertEqual(faults, [], "what the longer toast did wrong");
    },
  ],
  [
    "an item moved to the trash comes back by Desfazer in its toast, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      for (const size of sizes) {
        await page.setViewportSize(size);
        const name = `Nota ${size.width}`;
        await startNewItem(page, "Nota segura", name);
        await saveItem(page, name);
        await detailPane(page).getByRole("button", { name: "Mover para a lixeira" }).click();
        const told = toastOf(page, "Movido para a lixeira");
        await expectVisible(told, "the trash's toast");
        await until("the item out of the list", async () => (await itemRow(page, name).count()) === 0);
        await told.getByRole("button", { name: "Desfazer" }).click();
        await expectVisible(detailPane(page).getByRole("heading", { name, exact: true }), `the detail of ${name} again`);
        await expectVisible(itemRow(page, name), `${name} back in the list`);
        assert(!(await detailPane(page).getByRole("button", { name: "Restaurar" }).isVisible()), `${name} is still in the trash`);
        await sidebarEntry(page, "Lixeira").click();
        await expectVisible(page.getByText("A lixeira está vazia.", { exact: true }), "the trash empty again");
        await sidebarEntry(page, "Todos os itens").click();
      }
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
