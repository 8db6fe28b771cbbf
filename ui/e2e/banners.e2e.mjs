// The notices above an open vault: an announced update shows its banner, an
// update that is no longer available takes it away, and a mandatory one takes
// the whole window until it is withdrawn. A sync that keeps failing the same
// way is told once, saying what failed. A sign-in found expired while the
// pointer is over the vault waits for the pointer to leave before its banner
// comes above the vault and moves what is under the pointer.
import {
  assertEqual,
  captureScreen,
  createVaultByCommands,
  expectMainFrame,
  expectToldInToast,
  expectVisible,
  hostCall,
  judgedSizes,
  toastsShown,
  until,
} from "./harness.mjs";
import { treeNode } from "./items-support.mjs";
import { scenarioSession } from "./settings-support.mjs";

const session = scenarioSession();
const { state } = session;

/** A sync's end as the native side announces it after every attempt, background ones too. */
const syncEnded = (page, state, message = null) =>
  hostCall(page, "test_emit", {
    event: "sync-status",
    payload: { state, lastSyncAt: null, message, pending: 0, conflicts: 0, report: null },
  });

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
      const { page, problems } = await session.open(browser);
      await expectVisible(page.getByRole("heading", { name: "Bem-vindo ao Tessary para Linux" }), "welcome");
      await createVaultByCommands(page);
      await page.reload();
      await expectMainFrame(page);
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
      await expectMainFrame(page, "the main frame again");
      assertEqual(await banner.count(), 0, "update banners after the withdrawal");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "background syncs failing the same way again and again are told once, saying what failed, until a sync succeeds",
    async () => {
      const page = state.context?.pages()[0];
      assertEqual(!!page, true, "the first scenario left a page");
      const told = async (text) => (await toastsShown(page)).filter((t) => t === text).length;
      const unavailable = "A sincronização falhou: indisponível";
      for (let attempt = 0; attempt < 3; attempt += 1) await syncEnded(page, "error", "indisponível");
      // A different failure comes after the repeats: once it is told, every repeat has been seen.
      await syncEnded(page, "offline", "Sem conexão com a Conta Tessary");
      await expectToldInToast(page, "A sincronização falhou: Sem conexão com a Conta Tessary", { exact: true });
      assertEqual(await told(unavailable), 1, "toasts of the repeated failure");

      // After a success the same failure is news again.
      await syncEnded(page, "ok");
      await syncEnded(page, "error", "indisponível");
      await syncEnded(page, "error", "indisponível");
      await syncEnded(page, "offline", "Sem conexão com a Conta Tessary");
      await until("the last failure told", async () => (await told("A sincronização falhou: Sem conexão com a Conta Tessary")) === 2);
      assertEqual(await told(unavailable), 2, "toasts of the failure after a success");
    },
  ],
  [
    "an expired sign-in found while the pointer is over the vault moves nothing under it: its banner waits until the pointer leaves, at both sizes",
    async () => {
      const page = state.context?.pages()[0];
      assertEqual(!!page, true, "the first scenario left a page");
      await syncEnded(page, "ok");
      const banner = page.getByText(/^A sessão da Conta Tessary expirou/);
      const row = treeNode(page, "Sem pasta");
      for (const size of judgedSizes) {
        await page.setViewportSize(size);
        await expectVisible(row, "the tree's Sem pasta row");
        const before = await row.boundingBox();
        await page.mouse.move(before.x + before.width / 2, before.y + before.height / 2);
        await syncEnded(page, "needs_login");
        // The event reaches the page before the answer to a later call, and
        // what it changed is drawn by the second frame after.
        await hostCall(page, "app_status");
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        assertEqual(await banner.count(), 0, `the sign-in banner under the pointer at ${size.width}`);
        assertEqual(await row.boundingBox(), before, `the row under the pointer at ${size.width}`);
        await page.mouse.move(before.x, 4);
        await page.mouse.move(4, 4);
        await expectVisible(banner, `the sign-in banner once the pointer left the vault at ${size.width}`);
        await captureScreen(page, `banner-relogin-${size.width}`);
        await syncEnded(page, "ok");
        await banner.waitFor({ state: "hidden" });
      }
    },
  ],
];

export const teardown = () => session.teardown();
