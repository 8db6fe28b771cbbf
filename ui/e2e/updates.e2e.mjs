// An update as a user meets it, against a release feed on loopback (HTTPS,
// the host's test CA) whose package is minisign-signed by a key the host
// made for this run: "Procurar atualização" finds the release, the banner
// and the About tab offer it, and "Atualizar agora" locks the vault and
// installs the package only when its signature holds.
import { assert, assertEqual, awaitCallAnswer, captureScreen, expectToldInToast, expectVisible, hostCall } from "./harness.mjs";
import { openSettingsTab, openVault, scenarioSession, unlockOnScreen } from "./settings-support.mjs";

const session = scenarioSession();
const password = "cavalo correto bateria grampo";
const release = { version: "1.1.0", notes: "Correções de sincronização e do gerador.", package: "pacote assinado do Tessary 1.1.0" };

const banner = (page) => page.getByText(`Nova versão ${release.version} disponível. O app fecha o cofre, instala e abre de novo.`);
const installed = (page) => hostCall(page, "test_update_record");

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
      await expectVisible(banner(page), "the update banner");
      await captureScreen(page, "settings-about-update");

      await awaitCallAnswer(page, "updates_install", () => page.getByRole("button", { name: "Atualizar agora" }).first().click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the vault locked before the download");
      await expectToldInToast(page, "Não foi possível atualizar");
      assertEqual(await installed(page), { installed: [], restarts: 0 }, "what a bad signature installed");

      // The same release, now signed over its own bytes.
      await hostCall(page, "test_update_offer", release);
      await unlockOnScreen(page, password);
      await expectVisible(banner(page), "the banner after the unlock");
      await awaitCallAnswer(page, "updates_install", () => page.getByRole("button", { name: "Atualizar agora" }).click());
      assertEqual(await installed(page), { installed: [release.package], restarts: 1 }, "the installed package and the restart");
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the vault locked by the install");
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

export const teardown = () => session.teardown();
