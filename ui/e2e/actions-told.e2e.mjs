// What the user did happens, and is said, at 1280×648 and at 1360×860, as
// the first thing after the start: "Desfazer" on the trash's toast brings the
// item back although the page was busy before it could draw the toast; and
// the recovery kit saved at the first start says so although the toast was
// asked for while the page was busy. The page's clock is the browser's fake
// one, so "busy" and "2.5 s later" are exact rather than slept through.
import { existsSync } from "node:fs";
import { join } from "node:path";
import {
  closeStory,
  expectToldInToast,
  expectVaultContent,
  expectVisible,
  judgedSizes,
  openPage,
  openVault,
  queueDialog,
  settledAnimations,
  startHost,
  until,
} from "./harness.mjs";
import { detailPane, itemRow, saveItem, startNewItem } from "./items-support.mjs";

const story = {};
const sizes = judgedSizes;

/** A fresh host and a page on it whose timers and clock the scenario drives. */
async function startWithClock(browser, size) {
  await closeStory(story);
  story.host = await startHost();
  Object.assign(story, await openPage(browser, story.host));
  await story.page.setViewportSize(size);
  await story.page.clock.install();
  await story.page.goto(story.host.url);
  return story.page;
}

/**
 * Stops the page's clock where it is: its timers wait until the scenario moves it.
 * On a loaded machine the page's clock can pass the moment read before the pause
 * reaches it, which the pause refuses: it is read again.
 */
async function stopClock(page) {
  for (let tries = 1; ; tries++) {
    try {
      return await page.clock.pauseAt(await page.evaluate(() => Date.now() + 10));
    } catch (failure) {
      if (tries >= 20 || !String(failure?.message).includes("fast-forward to the past")) throw failure;
    }
  }
}

/** Runs the page's stopped clock `ms` on, a tenth of a second at a time, so the page draws between the steps as it would. */
async function runClock(page, ms) {
  for (let done = 0; done < ms; done += 100) await page.clock.runFor(Math.min(100, ms - done));
}

export const scenarios = [
  [
    "Desfazer pressed 2.5 s after its toast appeared, late, brings the item back, as the first thing after the start, at both sizes",
    async ({ browser }) => {
      for (const size of sizes) {
        const page = await startWithClock(browser, size);
        await openVault(page);
        await expectVaultContent(page);
        const name = `Nota ${size.width}`;
        await startNewItem(page, "Nota segura", name);
        await saveItem(page, name);

        await stopClock(page);
        await detailPane(page).getByRole("button", { name: "Mover para a lixeira" }).click();
        await until("the item out of the list", async () => (await itemRow(page, name).count()) === 0);
        // The page is busy for two seconds before it draws the toast.
        await page.clock.fastForward(2000);
        const told = page.locator(".ts-toast").filter({ hasText: "Movido para a lixeira" });
        await expectVisible(told, "the trash's toast");
        // The user reads it and comes to Desfazer 2.5 s later.
        await runClock(page, 2500);
        await page.clock.resume();
        const undo = told.getByRole("button", { name: "Desfazer" });
        await expectVisible(undo, "Desfazer 2.5 s after its toast appeared");
        // Aimed at where it stands, once it stopped coming in.
        await settledAnimations(page);
        const box = await undo.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.up();
        await expectVisible(itemRow(page, name), `${name} back in the list`);
        await expectVisible(detailPane(page).getByRole("heading", { name, exact: true }), `the detail of ${name} again`);
        await expectToldInToast(page, "Item restaurado");
      }
    },
  ],
  [
    "the recovery kit saved at the first start says so, although its toast was asked for while the page was busy, at both sizes",
    async ({ browser }) => {
      for (const size of sizes) {
        const page = await startWithClock(browser, size);
        await page.getByRole("button", { name: "Começar" }).click();
        await page.getByRole("button", { name: "Neste computador" }).click();
        await page.getByRole("button", { name: "Continuar" }).click();
        await page.getByRole("button", { name: "Só neste computador" }).click();
        await page.getByLabel("E-mail", { exact: true }).fill("ana@exemplo.com");
        await page.getByLabel("Senha mestra", { exact: true }).fill("cavalo correto bateria grampo");
        await page.getByLabel("Confirme a senha mestra").fill("cavalo correto bateria grampo");
        await page.getByRole("button", { name: "Criar cofre" }).click();
        const kit = page.getByRole("dialog", { name: "Kit de recuperação" });
        await expectVisible(kit, "the recovery kit dialog", 60_000);

        const path = join(story.host.dataDir, `kit-${size.width}.txt`);
        await queueDialog(page, "save", path);
        await stopClock(page);
        await kit.getByRole("button", { name: "Salvar arquivo…" }).click();
        await until("the kit file written", () => existsSync(path));
        await until("the kit kept by its file", () => kit.getByRole("button", { name: "Já guardei o código" }).isEnabled());
        // The page is busy for five seconds before it draws the toast, which then stays to be read.
        await page.clock.fastForward(5000);
        await runClock(page, 1000);
        await page.clock.resume();
        await expectVisible(page.locator(".ts-toast").filter({ hasText: "Kit de recuperação salvo" }), "the kit's toast a second after it appeared");
        await expectToldInToast(page, "Kit de recuperação salvo");
      }
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
