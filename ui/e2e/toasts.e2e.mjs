// Toasts move nothing and cover no control, at 1360×860 and at 1280×720:
// while a long toast comes and goes the sidebar keeps its entries where they
// were, and an open dialog neither moves nor lies under the toast; a deleted
// item's toast offers "Desfazer", which brings the item back from the trash.
import { assert, assertEqual, closeStory, expectVisible, hostCall, openLocalVault, screenshot, settledAnimations, until } from "./harness.mjs";
import { detailPane, itemRow, saveItem, sidebarEntry, startNewItem } from "./items-support.mjs";
import { layoutFaults } from "./layout.e2e.mjs";

const story = {};
const sizes = [
  { width: 1360, height: 860 },
  { width: 1280, height: 720 },
];
const noChecks = { whole: [], oneLine: [], rows: [], level: [], codes: [], headings: null };

const longFailure = (tag) =>
  `o servidor da conta recusou a ligação ${tag} porque o certificado apresentado não corresponde ao nome do servidor configurado ` +
  "neste computador; confira o endereço nas configurações de sincronização ou peça ao administrador do workspace um certificado válido";

const toastOf = (page, text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

/** Raises a long error toast, as the native side announces a failed sync; answers it once it stands still. */
async function raiseLongToast(page, tag) {
  await hostCall(page, "test_emit", {
    event: "sync-status",
    payload: { state: "error", lastSyncAt: null, message: longFailure(tag), pending: 0, conflicts: 0, report: null },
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

/** The boxes of `parts` while no toast shows, while a long one shows, and once it has gone: answers what moved or lies under it. */
async function stillWhileToasts(page, parts, tag) {
  const faults = [];
  const before = await boxesOf(parts.map(([, l]) => l));
  const toast = await raiseLongToast(page, tag);
  const during = await boxesOf(parts.map(([, l]) => l));
  faults.push(...(await page.evaluate(layoutFaults, noChecks)).map((f) => `${tag}: ${f}`));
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
