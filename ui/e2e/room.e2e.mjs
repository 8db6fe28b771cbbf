// The window's room, at 1280×648 (a 1280×720 screen less its panel and the
// window's frame) and at 1360×860: the page reaches the window's bottom
// (no band is kept free for toasts), every sticky action row stands whole
// on its scroller's visible foot with nothing showing below it, a toast
// raised from a row at the bottom right covers neither that row nor the
// focused control nor the one under the pointer, "Adicionar cofre" shows the
// first field of the way chosen without moving, and the storage settings'
// "Aplicar" with an administrator brings the server's preparation into view
// with its field focused.
import {
  assertEqual,
  closeStory,
  createVaultByCommands,
  expectMainFrame,
  expectVisible,
  hostCall,
  judgedSizes,
  openLocalVault,
  openStory,
  pgEnv,
  screenshot,
  settledAnimations,
  until,
} from "./harness.mjs";
import { sidebarEntry } from "./items-support.mjs";
import { adminPostgresForm, fillPostgresForm, noPgCluster, openSettingsTab } from "./settings-support.mjs";

const sizes = judgedSizes;
const story = {};
const password = "cavalo correto bateria grampo";

// Runs in the page: what keeps the page from reaching the window's bottom,
// and how each drawn sticky action row passes its scroller's visible foot.
function roomFaults() {
  const faults = [];
  const foot = innerHeight;
  const scrollerOf = (el) => {
    for (let up = el.parentElement; up; up = up.parentElement) {
      const { overflowY } = getComputedStyle(up);
      if (overflowY === "auto" || overflowY === "scroll") return up;
    }
    return null;
  };
  // The screen's columns reach the bottom: the main column, the sidebar, the wizard's sidebar and body, a screen without sidebar.
  for (const selector of [".ts-main-column", ".ts-main-content", ".ts-sidebar", ".ts-wizard-progress", ".ts-wizard-body", ".ts-app"]) {
    for (const el of document.querySelectorAll(selector)) {
      const box = el.getBoundingClientRect();
      if (box.height === 0 || el.closest("[role=dialog]")) continue;
      const padded = parseFloat(getComputedStyle(el).paddingBottom);
      if (Math.abs(box.bottom - foot) > 1) faults.push(`${selector} ends ${Math.round(foot - box.bottom)} px above the window's bottom`);
      else if (padded >= 48 && !el.matches(".ts-wizard-body")) faults.push(`${selector} keeps a band of ${padded} px empty at its bottom`);
    }
  }
  for (const row of document.querySelectorAll(".ts-form-actions")) {
    if (row.getClientRects().length === 0) continue;
    const scroller = scrollerOf(row);
    if (!scroller) continue;
    const view = scroller.getBoundingClientRect();
    const box = row.getBoundingClientRect();
    const name = row.textContent.trim().slice(0, 30);
    if (box.top >= view.bottom) continue; // below the fold, not stuck: it comes with its content
    for (const button of row.querySelectorAll("button")) {
      const b = button.getBoundingClientRect();
      if (b.bottom > view.bottom + 0.5 || b.top < view.top - 0.5)
        faults.push(`the row "${name}": "${button.textContent.trim()}" is cut by its scroller's edge`);
    }
    // Stuck (its content goes on below): it stands on the visible foot, and nothing shows below it.
    const stuck = scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1 && box.bottom > view.bottom - 80;
    if (stuck && Math.abs(box.bottom - view.bottom) > 1)
      faults.push(`the row "${name}" stops ${Math.round(view.bottom - box.bottom)} px from its scroller's visible foot`);
  }
  return faults;
}

async function faultsAt(page, where) {
  await settledAnimations(page);
  const faults = (await page.evaluate(roomFaults)).map((f) => `${where}: ${f}`);
  await screenshot(page, `room-${where}`);
  return faults;
}

/** Runs `check` at each size, the window resized first; answers every fault, tagged with the size. */
async function atSizes(page, check) {
  const faults = [];
  for (const size of sizes) {
    await page.setViewportSize(size);
    await settledAnimations(page);
    faults.push(...(await check(`${size.width}x${size.height}`)));
  }
  return faults;
}

async function toUnlockScreen(page) {
  await page.getByRole("button", { name: /^Menu da conta de / }).click();
  await page.getByRole("menuitem", { name: "Bloquear o cofre" }).click();
  await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
}

/** Runs in the page on a toast: the controls in use it lies over (the focused one and its row, the one under the pointer at x, y), and action rows. */
export function coveredInUse(toast, [x, y]) {
  const box = toast.getBoundingClientRect();
  const meets = (r) => r.top < box.bottom && r.bottom > box.top && r.left < box.right && r.right > box.left;
  const used = [];
  const focused = document.activeElement;
  if (focused && focused !== document.body && !toast.contains(focused)) {
    used.push(["the focused control", focused]);
    const row = focused.closest(".ts-form-actions");
    if (row) used.push(["the row of the pressed action", row]);
  }
  const under = document.elementsFromPoint(x, y).find((el) => !el.closest(".ts-toaster"));
  if (under) used.push(["the control under the pointer", under.closest("button, input, a[href]") ?? under]);
  for (const row of document.querySelectorAll(".ts-form-actions, .ts-dialog-footer")) used.push(["an action row", row]);
  return used.filter(([, el]) => meets(el.getBoundingClientRect())).map(([what, el]) => `${what} (${el.textContent.trim().slice(0, 30)})`);
}

export const scenarios = [
  [
    "at 1280×648 and 1360×860 the page reaches the window's bottom and every sticky action row stands whole on its scroller's foot",
    async ({ browser }) => {
      await closeStory(story);
      const { page } = await openStory(browser, story);
      const faults = [];
      // The wizard's local vault form, taller than the window: its row is stuck.
      await page.getByRole("button", { name: "Começar" }).click();
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();
      await page.getByRole("button", { name: "Só neste computador" }).click();
      await expectVisible(page.getByRole("button", { name: "Criar cofre" }), "the wizard's Criar cofre");
      faults.push(...(await atSizes(page, (size) => faultsAt(page, `wizard-${size}`))));

      await createVaultByCommands(page, { password });
      await page.reload();
      await expectMainFrame(page);
      for (const tab of ["Armazenamento", "Exportar e importar"]) {
        await page.setViewportSize(sizes[1]);
        await openSettingsTab(page, tab);
        faults.push(...(await atSizes(page, (size) => faultsAt(page, `${tab}-${size}`))));
      }
      await sidebarEntry(page, "Todos os itens").click();
      faults.push(...(await atSizes(page, (size) => faultsAt(page, `items-${size}`))));
      await toUnlockScreen(page);
      faults.push(...(await atSizes(page, (size) => faultsAt(page, `unlock-${size}`))));
      assertEqual(faults, [], "what keeps the page from the window's bottom or cuts an action row");
    },
  ],
  [
    "at 1280×648 and 1360×860 a form scrolled by the wheel right after a field took the focus stays where it was scrolled",
    async ({ browser }) => {
      await closeStory(story);
      const { page } = await openStory(browser, story);
      await page.getByRole("button", { name: "Começar" }).click();
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();
      await page.getByRole("button", { name: "Só neste computador" }).click();
      await expectVisible(page.getByRole("button", { name: "Criar cofre" }), "the wizard's Criar cofre");
      const scroller = page.locator(".ts-wizard-body");
      // Still for three frames running: what the page does of its own accord after the wheel is done.
      const settledTop = () =>
        scroller.evaluate(
          (el) =>
            new Promise((done) => {
              let last = el.scrollTop;
              let still = 0;
              const look = () => {
                still = el.scrollTop === last ? still + 1 : 0;
                last = el.scrollTop;
                if (still >= 3) done(last);
                else requestAnimationFrame(look);
              };
              requestAnimationFrame(look);
            }),
        );
      for (const size of sizes) {
        await page.setViewportSize(size);
        await scroller.evaluate((el) => el.scrollTo(0, 0));
        const last = scroller.locator("input").last();
        await last.focus();
        const focusedAt = await settledTop();
        if (focusedAt === 0) continue; // the whole form fits: nothing to scroll
        const box = await scroller.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + 40);
        await last.focus();
        await page.mouse.wheel(0, -focusedAt);
        const scrolledTo = await settledTop();
        // Wheeled back by as much as the focus scrolled it: at its top, none of it pulled back to the field.
        assertEqual(scrolledTo, 0, `the form's scroll after the wheel at ${size.width}, from ${focusedAt}`);
      }
    },
  ],
  [
    "at 1280×648 and 1360×860 a toast raised from the bottom right covers neither its row, nor the focused control, nor the one under the pointer, and moves nothing",
    async ({ browser }) => {
      await closeStory(story);
      const page = await openLocalVault(browser, story, { password });
      const faults = [];
      await openSettingsTab(page, "Armazenamento");
      // "Escolher pasta…" or the row's "Aplicar" raise a toast or a refusal; "Aplicar" with the same place raises a toast-free refusal,
      // so the toast comes from the sync status, raised while the pointer rests on "Aplicar" and the focus is on it.
      const apply = page.getByRole("button", { name: "Aplicar" });
      for (const size of sizes) {
        await page.setViewportSize(size);
        await settledAnimations(page);
        await apply.scrollIntoViewIfNeeded();
        await apply.hover();
        await apply.focus();
        const box = await apply.boundingBox();
        const pointer = [box.x + box.width / 2, box.y + box.height / 2];
        const before = await apply.boundingBox();
        const tag = `vigia-${size.width}`;
        await hostCall(page, "test_emit", {
          event: "sync-status",
          payload: { state: "error", lastSyncAt: null, message: `falha de sincronização ${tag}`, pending: 0, conflicts: 0, report: null },
        });
        const toast = page.locator(".ts-toast").filter({ hasText: tag });
        await expectVisible(toast, `the toast ${tag}`);
        await settledAnimations(page);
        faults.push(...(await toast.evaluate(coveredInUse, pointer)).map((f) => `${tag}: the toast lies over ${f}`));
        const after = await apply.boundingBox();
        if (JSON.stringify(before) !== JSON.stringify(after)) faults.push(`${tag}: "Aplicar" moved while the toast showed`);
        await screenshot(page, `room-toast-${tag}`);
        await toast.getByRole("button", { name: "Fechar notificação" }).click();
        await toast.waitFor({ state: "detached" });
      }
      assertEqual(faults, [], "what the toast covered or moved");
    },
  ],
  [
    "at 1280×648 and 1360×860 Adicionar cofre › Só neste computador shows its first field, and the dialog keeps its place",
    async ({ browser }) => {
      await closeStory(story);
      const page = await openLocalVault(browser, story, { password });
      await toUnlockScreen(page);
      const faults = [];
      for (const size of sizes) {
        await page.setViewportSize(size);
        await page.getByRole("button", { name: "Adicionar outro cofre" }).click();
        const dialog = page.getByRole("dialog", { name: "Adicionar cofre" });
        const local = dialog.getByRole("button", { name: /^Só neste computador/ });
        await expectVisible(local, "the local vault's card");
        await settledAnimations(page);
        const top = (await dialog.boundingBox()).y;
        await local.click();
        const field = dialog.getByLabel("E-mail", { exact: true });
        await expectVisible(field, "the e-mail field");
        await settledAnimations(page);
        const tag = `${size.width}x${size.height}`;
        const moved = (await dialog.boundingBox()).y - top;
        if (Math.abs(moved) > 0.5) faults.push(`${tag}: the dialog moved ${Math.round(moved)} px when the card was chosen`);
        // The field shows whole in the dialog's body, above its sticky row.
        const seen = await field.evaluate((input) => {
          const body = input.closest(".ts-dialog-body").getBoundingClientRect();
          const row = input.closest("form").querySelector(".ts-form-actions").getBoundingClientRect();
          const box = input.getBoundingClientRect();
          return box.top >= body.top - 0.5 && box.bottom <= Math.min(body.bottom, row.top) + 0.5;
        });
        if (!seen) faults.push(`${tag}: the first field is not in view`);
        await screenshot(page, `room-add-vault-${tag}`);
        await dialog.getByRole("button", { name: "Fechar" }).click();
        await dialog.waitFor({ state: "detached" });
      }
      assertEqual(faults, [], "what Adicionar cofre hid or moved");
    },
  ],
  [
    "at 1280×648 and 1360×860 Aplicar with a PostgreSQL administrator brings the server's preparation into view, its field focused",
    async ({ browser }) => {
      const pg = pgEnv();
      if (!pg) return noPgCluster;
      const faults = [];
      for (const size of sizes) {
        await closeStory(story);
        const page = await openLocalVault(browser, story, { password });
        await page.setViewportSize(size);
        await openSettingsTab(page, "Armazenamento");
        await fillPostgresForm(page, adminPostgresForm(pg));
        await page.getByRole("button", { name: "Aplicar" }).click();
        const field = page.getByLabel("Seu usuário no servidor");
        await field.waitFor({ state: "attached", timeout: 30_000 });
        const tag = `${size.width}x${size.height}`;
        await until(`${tag}: the user field focused`, () => field.evaluate((el) => el === document.activeElement)).catch(() =>
          faults.push(`${tag}: the preparation's field has not the focus`),
        );
        await settledAnimations(page);
        const seen = await field.evaluate((input) => {
          const pane = input.closest(".ts-main-content").getBoundingClientRect();
          const row = [...document.querySelectorAll(".ts-form-actions")].find((r) => r.textContent.includes("Aplicar")).getBoundingClientRect();
          const heading = [...document.querySelectorAll("h2")]
            .find((h) => h.textContent.includes("administrador do servidor"))
            .getBoundingClientRect();
          const box = input.getBoundingClientRect();
          return heading.top >= pane.top - 0.5 && box.bottom <= Math.min(pane.bottom, row.top) + 0.5;
        });
        if (!seen) faults.push(`${tag}: the preparation's heading or field is out of view`);
        await screenshot(page, `room-prepare-${tag}`);
      }
      assertEqual(faults, [], "what the preparation's panel hid");
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
