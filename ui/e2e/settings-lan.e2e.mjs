// A vault on the office's PostgreSQL server (the test cluster): the LAN tab
// creates a user whose one-time password is copied (the dialog asks before a
// stray Escape loses it) and removes users with and without their vaults,
// the question about the vaults asked anew each time; then the vault moves to
// SQLite and is unlocked there, comes back to the server through the filled
// PostgreSQL form without a copy (it is still there) and is unlocked on it,
// and goes back to the SQLite file the same way. On the server and on the
// file, the administrator's connection is offered the server's preparation.
// Skipped, saying so, when no cluster is set up.
import { randomBytes } from "node:crypto";
import { assert, assertEqual, captureScreen, clipboard, expectMainFrame, expectVisible, hostCall, pgEnv, until } from "./harness.mjs";
import {
  adminPostgresForm,
  applyStorageChange,
  applyStorageChoice,
  fillPostgresForm,
  noPgCluster,
  openSettingsTab,
  scenarioSession,
  unlockOnScreen,
} from "./settings-support.mjs";

const email = "carla@exemplo.com";
const password = "servidor da rede com frase longa";
const session = scenarioSession();

const usersList = (page) => page.getByRole("list", { name: "Usuários do servidor" });

/** Creates a LAN user from the tab and copies its one-time password. */
async function createUser(page, name) {
  await page.getByLabel("Novo usuário").fill(name.toUpperCase());
  assertEqual(await page.getByLabel("Novo usuário").inputValue(), name, "the lower-cased user name");
  await page.getByRole("button", { name: "Criar", exact: true }).click();
  const created = page.getByRole("dialog", { name: "Usuário criado" });
  await expectVisible(created, "the created user's dialog", 30_000);
  const shown = ((await created.getByText(/^Senha: /).textContent()) ?? "").replace(/^Senha: /, "").trim();
  await page.keyboard.press("Escape");
  await expectVisible(page.getByRole("dialog", { name: "Fechar sem guardar?" }), "the question before losing the password");
  await page.getByRole("button", { name: "Voltar" }).click();
  await created.getByRole("button", { name: "Copiar senha" }).click();
  await until("the password in the clipboard", async () => (await clipboard(page)) === shown);
  return created;
}

/** Applies the administrator's connection and expects the panel that prepares the server, with the storage unchanged. */
async function expectAdminPanel(page, form) {
  const before = (await hostCall(page, "app_status")).storage;
  await fillPostgresForm(page, form);
  await applyStorageChoice(page, { copy: false });
  await expectVisible(page.getByRole("heading", { name: "Você conectou como administrador do servidor" }), "the administrator panel", 30_000);
  await expectVisible(page.getByRole("button", { name: "Preparar e usar meu usuário" }), "the preparation's button");
  assertEqual(await page.getByRole("alert").filter({ hasText: "administra o servidor PostgreSQL" }).count(), 0, "a refusal beside the panel");
  assertEqual(await page.getByRole("dialog").count(), 0, "a confirmation for the administrator's connection");
  assertEqual((await hostCall(page, "app_status")).storage, before, "the storage after the check");
}

/** @type {Array<[string, (ctx: any) => Promise<void | {skipped: string}>]>} */
export const scenarios = [
  [
    "LAN users are created and removed from the settings; the vault moves to SQLite, back to the server without a copy and to the file again, unlocked each time",
    async ({ browser }) => {
      const pg = pgEnv();
      if (!pg) return noPgCluster;
      const admin = new URL(pg.adminUrl);
      const suffix = randomBytes(4).toString("hex");
      const own = `e2e_own_${suffix}`;
      const { page, problems } = await session.open(browser);
      const boot = await hostCall(page, "setup_lan_bootstrap", { url: pg.adminUrl, name: own });
      await hostCall(page, "setup_create_local_vault", { input: { email, password } });
      await hostCall(page, "setup_finish", { input: { autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" } });
      await page.reload();
      await expectMainFrame(page);

      await openSettingsTab(page, "Servidor da rede");
      await expectVisible(page.getByText(own, { exact: true }).first(), "the connection's user");
      // Deleting a user's vaults needs a superuser; the cluster's is used when it names one.
      const superUser = process.env.TESSARY_TEST_PG_SUPER_USER ?? decodeURIComponent(admin.username);
      const superPassword = process.env.TESSARY_TEST_PG_SUPER_PASSWORD ?? decodeURIComponent(admin.password);
      await page.getByLabel("Usuário administrador").fill(superUser);
      await page.getByLabel("Senha", { exact: true }).fill(superPassword);
      await page.getByRole("button", { name: "Usar" }).click();
      await expectVisible(page.getByRole("button", { name: "Esquecer credenciais" }), "the administrator in use");
      await captureScreen(page, "settings-lan");

      const first = `e2e_a_${suffix}`;
      const dialog = await createUser(page, first);
      await captureScreen(page, "settings-lan-created");
      await dialog.getByRole("button", { name: "Já anotei" }).click();
      await expectVisible(usersList(page).getByText(first, { exact: true }), "the new user listed");

      // The vaults question is asked anew: switched on, cancelled, off again at the next opening.
      const vaults = page.getByRole("switch", { name: "Apagar também os cofres deste usuário" });
      await page.getByRole("button", { name: `Remover ${first}` }).click();
      await vaults.click();
      await expectVisible(page.getByText("Os itens dele serão apagados do servidor. Isto não pode ser desfeito."), "the danger notice");
      await page.getByRole("button", { name: "Cancelar" }).click();
      await page.getByRole("button", { name: `Remover ${first}` }).click();
      assertEqual(await vaults.getAttribute("aria-checked"), "false", "the vaults switch after a cancel");
      await page
        .getByRole("dialog", { name: `Remover ${first}?` })
        .getByRole("button", { name: "Remover" })
        .click();
      await usersList(page).getByText(first, { exact: true }).waitFor({ state: "hidden", timeout: 30_000 });

      const second = `e2e_b_${suffix}`;
      const again = await createUser(page, second);
      await again.getByRole("button", { name: "Já anotei" }).click();
      await page.getByRole("button", { name: `Remover ${second}` }).click();
      await vaults.click();
      await page
        .getByRole("dialog", { name: `Remover ${second}?` })
        .getByRole("button", { name: "Remover" })
        .click();
      await usersList(page).getByText(second, { exact: true }).waitFor({ state: "hidden", timeout: 30_000 });

      // The administrator's connection is offered the server's preparation, as in the setup.
      const adminForm = adminPostgresForm(pg);
      await openSettingsTab(page, "Armazenamento");
      await expectAdminPanel(page, adminForm);

      // To SQLite, copying the open vault, and unlocked there.
      await openSettingsTab(page, "Armazenamento");
      await page.getByRole("radio", { name: /Neste computador/ }).check();
      await applyStorageChange(page, { copy: true });
      await unlockOnScreen(page, password);
      assertEqual((await hostCall(page, "app_status")).storage.mode, "sqlite", "the storage after the move");

      // Back to the server through the form, without a copy: the vault is still there.
      await openSettingsTab(page, "Armazenamento");
      const form = {
        host: pg.host,
        port: pg.port,
        database: pg.database || admin.pathname.slice(1),
        user: boot.user,
        password: boot.password,
        ca: pg.ca,
      };
      await fillPostgresForm(page, form);
      await expectVisible(page.getByRole("button", { name: "Trocar certificado", exact: true }), "the CA's change button once a file is set");
      await captureScreen(page, "settings-storage-postgres");
      await applyStorageChange(page, { copy: false });
      await unlockOnScreen(page, password);
      const onServer = (await hostCall(page, "app_status")).storage;
      assertEqual([onServer.mode, onServer.location.startsWith(`${boot.user}@`)], ["postgres", true], "the storage after the move back");
      await expectVisible(page.getByLabel("Menu lateral").getByText("Servidor da rede").first(), "the server in the sidebar");

      // And to the SQLite file again, which still holds the vault too.
      await openSettingsTab(page, "Armazenamento");
      await page.getByRole("radio", { name: /Neste computador/ }).check();
      await applyStorageChange(page, { copy: false });
      await unlockOnScreen(page, password);
      assertEqual((await hostCall(page, "app_status")).storage.mode, "sqlite", "the storage after the second move");
      // From SQLite too.
      await openSettingsTab(page, "Armazenamento");
      await expectAdminPanel(page, adminForm);
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
];

export const teardown = () => session.teardown();
