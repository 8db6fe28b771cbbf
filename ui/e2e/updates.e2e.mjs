// An update as a user meets it, against a release feed on loopback (HTTPS,
// the host's test CA) whose package is minisign-signed by a key the host
// made for this run: "Procurar atualização" finds the release, the banner
// and the About tab offer it, and "Atualizar agora" locks the vault and
// installs the package only when its signature holds. The lock loads the
// page afresh, as after every lock: a failed install says why on the new
// page's unlock screen and, for a mandatory release, again on the mandatory
// screen after the unlock, with how to go on.
import { assert, assertEqual, awaitPageReload, captureScreen, clipboard, expectToldInToast, expectVisible, hostCall, until } from "./harness.mjs";
import { sidebarEntry } from "./items-support.mjs";
import { openSettingsTab, openVault, scenarioSession, unlockOnScreen } from "./settings-support.mjs";

const session = scenarioSession();
const password = "cavalo correto bateria grampo";
const release = { version: "1.1.0", notes: "Correções de sincronização e do gerador.", package: "pacote assinado do Tessary 1.1.0" };

const banner = (page) => page.getByText(`Nova versão ${release.version} disponível. O app fecha o cofre, instala e abre de novo.`);
const installed = (page) => hostCall(page, "test_update_record");
const unlockHeading = (page) => page.getByRole("heading", { name: "Desbloquear o cofre" });
const addressField = (page) => page.getByLabel(`Você pode baixar o pacote da versão ${release.version} e instalá-lo à mão:`);

/** Unlocks on the unlock screen without waiting for the main frame (a mandatory update takes the window). */
async function unlockTo(page, heading) {
  await page.getByLabel("Senha mestra", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Desbloquear" }).click();
  await expectVisible(page.getByRole("heading", { name: heading }), `${heading} after the unlock`, 30_000);
}

/** Whether the whole of `locator` lies inside the page's viewport. */
async function inView(page, locator) {
  const box = await locator.boundingBox();
  const { width, height } = page.viewportSize();
  return !!box && box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height;
}

/** A mandatory release whose package does not verify: "Atualizar agora" fails, and the screen offers the way on. */
const failedMandatoryUpdate = ({ width, height }) => [
  `a mandatory update that fails keeps the window and offers the package's address, the next start and Sair do Tessary at ${width}×${height}`,
  async ({ browser }) => {
    const { page, problems } = await session.open(browser);
    await page.setViewportSize({ width, height });
    await openVault(page);
    await hostCall(page, "test_update_offer", { ...release, signedText: "outro conteúdo", mandatory: true });
    await openSettingsTab(page, "Sobre");
    await page.getByRole("button", { name: "Procurar atualização" }).click();
    await expectVisible(page.getByRole("heading", { name: "Atualização obrigatória" }), "the mandatory update screen");
    const update = page.getByRole("button", { name: "Atualizar agora" });
    const quit = page.getByRole("button", { name: "Sair do Tessary" });
    assertEqual(await quit.count(), 0, "a way out before anything failed");
    const before = await update.boundingBox();

    // The lock before the download loads the page afresh: the new page's
    // unlock screen says why, with the way on.
    await awaitPageReload(page, () => update.click());
    await expectVisible(unlockHeading(page), "the unlock screen after the lock");
    await expectVisible(page.getByRole("alert").getByText("Não foi possível atualizar"), "the failure on the unlock screen");
    await expectVisible(addressField(page), "the package's address on the unlock screen");
    await expectVisible(
      page.getByText("Enquanto esta versão estiver instalada, o Tessary pede a atualização de novo a cada vez que abrir."),
      "the next start, on the unlock screen",
    );
    await expectVisible(quit, "Sair do Tessary on the unlock screen");
    await captureScreen(page, `unlock-update-mandatory-failed-${width}x${height}`);

    await unlockTo(page, "Atualização obrigatória");
    await expectVisible(page.locator(".ts-shell-card").getByRole("alert").getByText("Não foi possível atualizar"), "the failure");
    assertEqual(await update.boundingBox(), before, "where Atualizar agora is after the failure");
    // Still blocking: nothing of the vault's window is reachable.
    assertEqual(await page.getByRole("navigation").count(), 0, "the vault's navigation under the screen");

    const address = addressField(page);
    await expectVisible(address, "the package's address");
    const url = await address.inputValue();
    assert(/^https:\/\/[^/]+\/pacotes\/tessary\.deb$/.test(url), `the address shown: ${url}`);
    const nextStart = page.getByText("Enquanto esta versão estiver instalada, o Tessary pede a atualização de novo a cada vez que abrir.");
    const copy = page.getByRole("button", { name: "Copiar endereço" });
    for (const [what, locator] of [
      ["the address", address],
      ["Copiar endereço", copy],
      ["the next start's sentence", nextStart],
      ["Sair do Tessary", quit],
      ["Atualizar agora", update],
    ]) {
      assert(await inView(page, locator), `${what} in view at ${width}×${height}`);
    }
    await captureScreen(page, `update-mandatory-failed-${width}x${height}`);

    await copy.click();
    await until("the address on the clipboard", async () => (await clipboard(page)) === url);
    await quit.click();
    await until("the program asked to end", async () => (await installed(page)).quits === 1);
    assertEqual((await installed(page)).installed, [], "what a failed mandatory update installed");
    assert(problems.length === 0, `console: ${problems.join(" | ")}`);
  },
];

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "a release on the feed is found, offered by the banner, refused while its signature fails and installed once it holds",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      await openVault(page);
      // First a package whose signature was made over other bytes.
      await hostCall(page, "test_update_offer", { ...release, signedText: "outro conteúdo" });

      await openSettingsTab(page, "Sobre");
      await page.getByRole("button", { name: "Procurar atualização" }).click();
      await expectVisible(page.getByText(`Versão ${release.version} disponível`, { exact: true }), "the found release's row");
      await expectVisible(page.getByText(release.notes), "the release notes");
      await captureScreen(page, "settings-about-update");
      // The banner comes with the next view, not over the tab that found the release.
      await sidebarEntry(page, "Todos os itens").click();
      await expectVisible(banner(page), "the update banner");

      await awaitPageReload(page, () => page.getByRole("button", { name: "Atualizar agora" }).first().click());
      await expectVisible(unlockHeading(page), "the vault locked before the download");
      await expectVisible(page.getByRole("alert").getByText("Não foi possível atualizar: "), "the refusal on the unlock screen");
      await expectVisible(addressField(page), "the package's address on the unlock screen");
      assertEqual(await page.getByRole("button", { name: "Sair do Tessary" }).count(), 0, "a way out of an update the user may skip");
      await captureScreen(page, "unlock-update-failed");
      assertEqual(await installed(page), { installed: [], restarts: 0, quits: 0 }, "what a bad signature installed");

      // The same release, now signed over its own bytes.
      await hostCall(page, "test_update_offer", release);
      await unlockOnScreen(page, password);
      await expectVisible(banner(page), "the banner after the unlock");
      await awaitPageReload(page, () => page.getByRole("button", { name: "Atualizar agora" }).click());
      await expectVisible(unlockHeading(page), "the vault locked by the install");
      await until("the restart after the install", async () => (await installed(page)).restarts === 1);
      assertEqual(await installed(page), { installed: [release.package], restarts: 1, quits: 0 }, "the installed package and the restart");
      assertEqual(await page.getByRole("alert").count(), 0, "a refusal after an install that succeeded");
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
  [
    "a check whose feed fails says the check failed, not an update, and offers nothing",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      await openVault(page);
      await hostCall(page, "test_update_offer", { ...release, feedStatus: 503 });

      await openSettingsTab(page, "Sobre");
      await page.getByRole("button", { name: "Procurar atualização" }).click();
      await expectToldInToast(page, "Não foi possível procurar atualizações: o serviço de atualização respondeu com o status 503", {
        exact: true,
      });
      await expectVisible(page.getByRole("button", { name: "Procurar atualização" }), "the check button, still offered");
      assertEqual(await banner(page).count(), 0, "update banners after a failed check");
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
];

/** A check that finds a release: the about tab says so in place, and the banner waits for the next view. */
const foundInPlace = ({ width, height }) => [
  `a check that finds a release moves nothing on the about tab, and the banner comes with the next view, at ${width}×${height}`,
  async ({ browser }) => {
    const { page, problems } = await session.open(browser);
    await page.setViewportSize({ width, height });
    await openVault(page);
    await hostCall(page, "test_update_offer", release);
    await openSettingsTab(page, "Sobre");
    const check = page.getByRole("button", { name: "Procurar atualização" });
    const tabs = page.getByRole("tablist", { name: "Configurações" });
    const title = page.getByText("Atualizações", { exact: true });
    const before = [(await tabs.boundingBox())?.y, (await title.boundingBox())?.y, (await check.boundingBox())?.y];
    await check.click();
    const found = page.getByText(`Versão ${release.version} disponível`, { exact: true });
    await expectVisible(found, "the found release's row");
    assertEqual(await banner(page).count(), 0, "a banner pushing the tab down");
    const install = page.getByRole("button", { name: "Atualizar agora" });
    assertEqual(
      [(await tabs.boundingBox())?.y, (await found.boundingBox())?.y, (await install.boundingBox())?.y],
      before,
      "the tabs, the row and its button once found",
    );
    await captureScreen(page, `update-found-in-place-${width}`);
    await sidebarEntry(page, "Todos os itens").click();
    await expectVisible(banner(page), "the update banner in the next view");
    assert(problems.length === 0, `console: ${problems.join(" | ")}`);
  },
];

scenarios.push(failedMandatoryUpdate({ width: 1280, height: 720 }), failedMandatoryUpdate({ width: 1360, height: 860 }));
scenarios.push(foundInPlace({ width: 1280, height: 648 }), foundInPlace({ width: 1360, height: 860 }));

export const teardown = () => session.teardown();
