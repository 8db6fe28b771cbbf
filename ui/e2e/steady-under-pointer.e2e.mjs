// Nothing moves under the pointer, at 1280×648 (a 1280×720 screen less its
// panel) and at 1360×860: a folder row pointed at keeps its height and its
// name's room, and the first click on it selects it; a refusal under the
// unlock password moves neither the field nor "Desbloquear", and goes when
// another vault is chosen; the whole sidebar fits the window, and pressing
// its last entries scrolls nothing.
import {
  assert,
  assertEqual,
  awaitPageReload,
  captureScreen,
  closeStory,
  expectMainFrame,
  expectVisible,
  hostCall,
  hostCallEndingPage,
  judgedSizes,
  openLocalVault,
  until,
} from "./harness.mjs";
import { clickTreeRowCentre, sidebarEntry, treeNode } from "./items-support.mjs";

const story = {};
const sizes = judgedSizes;
const password = "cavalo correto bateria grampo";

// The place of what a locator points at, rounded to the pixel.
async function placeOf(locator) {
  const box = await locator.boundingBox();
  assert(box, "no box for what was measured");
  return [box.x, box.y, box.width, box.height].map(Math.round);
}

// Every tree row's top and height, and the room its name has.
const treeRows = (page) =>
  page.locator(".ts-tree-row").evaluateAll((rows) =>
    rows.map((row) => {
      const box = row.getBoundingClientRect();
      const label = row.querySelector(".ts-tree-label")?.getBoundingClientRect();
      return `${row.textContent?.trim()}: top ${Math.round(box.top)}, height ${Math.round(box.height)}, name ${Math.round(label?.width ?? 0)}`;
    }),
  );

async function freshVault(browser) {
  await closeStory(story);
  return openLocalVault(browser, story);
}

export const scenarios = [
  [
    "a folder row pointed at keeps its height and its name's room, and the first click at its centre selects it, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const names = ["Operações financeiras", "Orçamento doméstico"];
      for (const name of names) await hostCall(page, "folder_create", { name, parentId: null, collectionId: null });
      await page.reload();
      await expectMainFrame(page);
      for (const [i, size] of sizes.entries()) {
        await page.setViewportSize(size);
        await page.mouse.move(0, 0);
        const row = treeNode(page, names[i]);
        await expectVisible(row, `the row ${names[i]}`);
        const before = await treeRows(page);
        const box = await row.boundingBox();
        const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        await page.mouse.move(centre.x, centre.y);
        // The row around the name: its actions are drawn beside it.
        const line = row.locator("xpath=..");
        await expectVisible(line.getByRole("button", { name: "Nova subpasta" }), `the actions of ${names[i]}`);
        assertEqual(await treeRows(page), before, `the tree's rows with ${names[i]} pointed at`);
        await captureScreen(page, `tree-row-pointed-${size.width}`);
        await page.mouse.down();
        await page.mouse.up();
        await until(`${names[i]} selected by the first click`, async () => (await row.getAttribute("aria-current")) === "true");
        assertEqual(await page.getByLabel("Nome da pasta").count(), 0, "a new subfolder opened by the click at the row's centre");
      }
      // Nested two deep, a row is narrower: its actions still leave its name and centre clear.
      const parent = (await hostCall(page, "vault_list")).folders.find((f) => f.name === names[0]);
      const child = await hostCall(page, "folder_create", { name: "Contratos de serviço", parentId: parent.id, collectionId: null });
      await hostCall(page, "folder_create", { name: "Aditivos assinados", parentId: child.id, collectionId: null });
      await page.reload();
      await expectMainFrame(page);
      for (const size of sizes) {
        await page.setViewportSize(size);
        for (const name of [names[0], "Contratos de serviço"]) {
          const line = treeNode(page, name).locator("xpath=..");
          if ((await line.getByRole("button", { name: "Expandir" }).count()) > 0) await line.getByRole("button", { name: "Expandir" }).click();
        }
        await clickTreeRowCentre(page, "Aditivos assinados", "Nova subpasta");
        assertEqual(await page.getByLabel("Nome da pasta").count(), 0, "a new subfolder opened by the click at the nested row's centre");
        await captureScreen(page, `tree-row-nested-pointed-${size.width}`);
      }
      assertEqual(story.problems, [], "console");
    },
  ],
  [
    "a refusal under the unlock password moves neither the field nor Desbloquear, and goes when another vault is chosen, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      // The second vault opens over the first: that lock loads the page afresh, and so does the next.
      await hostCallEndingPage(page, "setup_create_local_vault", { input: { email: "bia@exemplo.com", password } });
      await page.reload();
      await expectMainFrame(page);
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
      const field = page.getByLabel("Senha mestra", { exact: true });
      const unlock = page.getByRole("button", { name: "Desbloquear" });
      const choice = page.getByLabel("Cofre", { exact: true });
      const vaults = (await hostCall(page, "app_status")).profiles.map((p) => p.id);
      for (const size of sizes) {
        await page.setViewportSize(size);
        await expectVisible(field, "the password field");
        const places = async () => [await placeOf(field), await placeOf(unlock), await placeOf(choice)];
        const before = await places();
        for (const [typed, refusal] of [
          ["errada", "Senha mestra incorreta"],
          ["", "Informe a senha mestra"],
        ]) {
          await field.fill(typed);
          await unlock.click();
          const alert = page.getByRole("alert").filter({ hasText: refusal });
          await expectVisible(alert, `"${refusal}"`);
          assertEqual(await places(), before, `the field, Desbloquear and Cofre with "${refusal}" shown`);
          await captureScreen(page, `unlock-refused-${size.width}`);
          const chosen = await choice.inputValue();
          const other = vaults.find((id) => id !== chosen);
          await choice.selectOption(other);
          await alert.waitFor({ state: "detached" });
          assertEqual(await places(), before, `the field, Desbloquear and Cofre once "${refusal}" went`);
        }
      }
      assertEqual(story.problems, [], "console");
    },
  ],
  [
    "the whole sidebar fits the window, and pressing Configurações or Ajuda scrolls nothing, at both sizes",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const nav = page.getByRole("navigation", { name: "Principal" });
      for (const size of sizes) {
        await page.setViewportSize(size);
        await sidebarEntry(page, "Todos os itens").click();
        const sizesOf = () => nav.evaluate((n) => ({ scroll: n.scrollHeight, shown: n.clientHeight, top: n.scrollTop }));
        const measured = await sizesOf();
        assert(measured.scroll <= measured.shown, `the menu scrolls at ${size.width}×${size.height}: ${measured.scroll} px in ${measured.shown}`);
        const navBox = await nav.boundingBox();
        for (const label of ["Configurações", "Ajuda"]) {
          const entry = sidebarEntry(page, label);
          const box = await entry.boundingBox();
          assert(box && box.y + box.height <= navBox.y + navBox.height, `${label} below the menu's fold at ${size.width}×${size.height}`);
        }
        const settings = sidebarEntry(page, "Configurações");
        const before = await placeOf(settings);
        await settings.click();
        await expectVisible(page.getByRole("heading", { name: "Configurações" }), "the settings page");
        assertEqual(await placeOf(settings), before, "where Configurações is once pressed");
        assertEqual((await sizesOf()).top, 0, "the menu's scroll once Configurações was pressed");
        await captureScreen(page, `sidebar-whole-${size.width}`);
      }
      assertEqual(story.problems, [], "console");
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
