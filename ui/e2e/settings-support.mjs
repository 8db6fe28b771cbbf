// Steps the settings, storage, Sends and update scenarios share: one host and
// page per scenario file, an open vault reached the way the wizard leaves it,
// a settings tab, the unlock screen, and the storage tab's PostgreSQL form
// and move, as a user meets them.
import { awaitPageReload, closeStory, expectMainFrame, expectToldInToast, expectVisible, openStory, queueDialog } from "./harness.mjs";

export { openVault } from "./harness.mjs";
import { sidebarEntry } from "./items-support.mjs";

/**
 * The host and browser context a scenario file keeps between its scenarios,
 * and the teardown the runner calls after them.
 */
export function scenarioSession() {
  const state = { host: null, context: null, page: null, problems: [] };
  return {
    state,
    /** A fresh host (`hostOptions` as startHost takes them) and a page on it. */
    async open(browser, hostOptions = {}) {
      await closeStory(state);
      return openStory(browser, state, hostOptions);
    },
    teardown: () => closeStory(state),
  };
}

/** What a scenario that needs the PostgreSQL test cluster answers without one. */
export const noPgCluster = { skipped: "no PostgreSQL test cluster (TESSARY_TEST_PG_ADMIN_URL is unset; scripts/test.sh starts one)" };

/** Opens the settings page on one of its tabs. */
export async function openSettingsTab(page, tab) {
  await sidebarEntry(page, "Configurações").click();
  await expectVisible(page.getByRole("heading", { name: "Configurações" }), "the settings page");
  if (tab) await page.getByRole("tab", { name: tab }).click();
}

/** Opens the vault from the unlock screen with its master password. */
export async function unlockOnScreen(page, password, timeout = 60_000) {
  await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen", 30_000);
  await page.getByLabel("Senha mestra", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Desbloquear" }).click();
  await expectMainFrame(page, "the main frame after the unlock", timeout);
}

/**
 * Chooses "Servidor PostgreSQL" on the storage tab and fills its connection
 * form; the CA file comes through the native open dialog.
 */
export async function fillPostgresForm(page, { host, port, database, user, password, ca }) {
  await page.getByRole("radio", { name: /Servidor PostgreSQL/ }).check();
  await page.getByLabel("Servidor", { exact: true }).fill(host);
  await page.getByLabel("Porta", { exact: true }).fill(port);
  await page.getByLabel("Banco", { exact: true }).fill(database);
  await page.getByLabel("Usuário", { exact: true }).fill(user);
  await page.getByLabel("Senha", { exact: true }).fill(password);
  await queueDialog(page, "open", ca);
  await page.getByRole("button", { name: "Certificado da CA" }).click();
  await expectVisible(page.getByRole("button", { name: "Trocar certificado" }), "the chosen CA file's button");
  await expectVisible(page.getByText(ca, { exact: true }), "the chosen CA file");
}

/** Applies the storage tab's choice, copying the open vault or not; a refused destination is told before any confirmation. */
export async function applyStorageChoice(page, { copy }) {
  const box = page.getByRole("checkbox", { name: /Copiar o cofre aberto/ });
  if (copy) await box.check();
  else await box.uncheck();
  await page.getByRole("button", { name: "Aplicar" }).click();
}

/** What the page that a move's lock loaded afresh says of the move. */
export const storageChanged = "Armazenamento alterado — desbloqueie o cofre no banco novo";

/**
 * Confirms a move with `confirm` (the button, or the dialog that holds it)
 * and waits for the page the move's lock loaded afresh to say it moved.
 */
export async function confirmStorageChange(page, confirm = page) {
  await awaitPageReload(page, () => confirm.getByRole("button", { name: "Alterar e bloquear" }).click());
  await expectToldInToast(page, storageChanged, { exact: true });
}

/** Applies the storage tab's choice, copying the open vault or not, and confirms. */
export async function applyStorageChange(page, { copy }) {
  await applyStorageChoice(page, { copy });
  await confirmStorageChange(page);
}

/** The storage form's values for the test cluster's administrator (a connection that is offered the server's preparation). */
export function adminPostgresForm(pg) {
  const admin = new URL(pg.adminUrl);
  return {
    host: pg.host,
    port: pg.port,
    database: pg.database || admin.pathname.slice(1),
    user: decodeURIComponent(admin.username),
    password: decodeURIComponent(admin.password),
    ca: pg.ca,
  };
}
