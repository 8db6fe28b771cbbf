// The notices above an open vault: an announced update shows its banner, an
// update that is no longer available takes it away, and a mandatory one takes
// the whole window until it is withdrawn.
import { assertEqual, captureScreen, createVaultByCommands, expectVisible, hostCall, openPage, startHost } from "./harness.mjs";

const state = { host: null, context: null };

const announce = (page, update) =>
  hostCall(page, "test_emit", {
    event: "update-available",
    payload: { enabled: true, current: "1.0.4", version: "1.2.0", notes: null, ...update },
  });

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "an announced update shows its banner over the open vault; a withdrawn one hides it",
    async ({ browser }) => {
      state.host = await startHost();
      const { context, page, problems } = await openPage(browser, state.host);
      state.context = context;
      await page.goto(state.host.url);
      await expectVisible(page.getByRole("heading", { name: "Bem-vindo ao Tessary para Linux" }), "welcome");
      await createVaultByCommands(page);
      await page.reload();
      await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the vault's content area");

      const banner = page.getByText("Nova versão 1.2.0 disponível. O app fecha o cofre, instala e abre de novo.");
      await announce(page, { available: true, mandatory: false });
      await expectVisible(banner, "the update banner");
      await expectVisible(page.getByRole("button", { name: "Atualizar agora" }), "the banner's install button");
      await captureScreen(page, "banner-update");

      await announce(page, { available: false, mandatory: false });
      await banner.waitFor({ state: "hidden" });

      await announce(page, { available: true, mandatory: true });
      await expectVisible(page.getByRole("heading", { name: "Atualização obrigatória" }), "the mandatory update screen");
      await captureScreen(page, "update-mandatory");
      await announce(page, { available: false, mandatory: true });
      await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame again");
      assertEqual(await banner.count(), 0, "update banners after the withdrawal");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await state.context?.close();
  await state.host?.stop();
  Object.assign(state, { host: null, context: null });
}
