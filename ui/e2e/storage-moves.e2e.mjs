// Moves in the storage tab as a user makes them, at the two window sizes
// the program is used at: the check before the confirmation only reads the
// destination (another program's SQLite file keeps every byte and its mode
// after a check and a "Cancelar"; an empty PostgreSQL database gets no
// table), a refusal stays in its place while the form is edited, a move
// without a copy onto an older copy of the vault says so instead of
// promising the same master password, and an administrator's connection
// prepares the server here and the vault moves on with the new user.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, captureScreen, clipboard, expectToldInToast, expectVisible, hostCall, pgEnv, queueDialog, until } from "./harness.mjs";
import {
  confirmStorageChange,
  fillPostgresForm,
  noPgCluster,
  openSettingsTab,
  openVault,
  scenarioSession,
  unlockOnScreen,
} from "./settings-support.mjs";

const session = scenarioSession();
const { state } = session;
const password = "cavalo correto bateria grampo";
const sizes = [
  { width: 1280, height: 720 },
  { width: 1360, height: 860 },
];

/** A local vault open in the main frame, in a window of `size`. */
async function openAt(browser, size) {
  const { page, problems } = await session.open(browser);
  await page.setViewportSize(size);
  await openVault(page);
  return { page, problems };
}

/** Chooses an SQLite file through the native save dialog. */
async function chooseFile(page, path) {
  await queueDialog(page, "save", path);
  await page.getByRole("button", { name: "Escolher outro arquivo" }).click();
  await expectVisible(page.getByText(path, { exact: true }), "the chosen file");
}

/** Where an element is drawn, to see that it did not move. */
const placeOf = (locator) => locator.evaluate((e) => JSON.stringify(e.getBoundingClientRect()));

/** Every file of a folder with its bytes and mode. */
function folderState(dir) {
  return readdirSync(dir)
    .sort()
    .map((name) => ({ name, mode: statSync(join(dir, name)).mode & 0o777, bytes: readFileSync(join(dir, name)).toString("base64") }));
}

/** Runs SQL on a PostgreSQL database of the test cluster as its administrator; gives psql's unaligned output. */
function psql(pg, database, sql) {
  const url = new URL(pg.adminUrl);
  url.pathname = `/${database}`;
  return execFileSync("psql", [url.toString(), "-Atc", sql], { encoding: "utf8" }).trim();
}

/** The relations of a database's public schema, as its catalogue lists them. */
const catalogue = (pg, database) =>
  psql(
    pg,
    database,
    "SELECT COALESCE(string_agg(c.relname, ',' ORDER BY c.relname), '') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public'",
  );

/** @type {Array<[string, (ctx: any) => Promise<void | {skipped: string}>]>} */
export const scenarios = sizes.flatMap((size) => {
  const at = `${size.width}×${size.height}`;
  return [
    [
      `${at}: a check and a Cancelar leave another program's SQLite file byte for byte as it was`,
      async ({ browser }) => {
        const { page, problems } = await openAt(browser, size);
        const folder = join(state.host.dataDir, "outro programa");
        mkdirSync(folder);
        const file = join(folder, "dados.db");
        execFileSync("sqlite3", [file, "CREATE TABLE notas (texto TEXT); INSERT INTO notas VALUES ('de outro programa');"]);
        chmodSync(file, 0o644);
        const before = folderState(folder);

        await openSettingsTab(page, "Armazenamento");
        await chooseFile(page, file);
        await page.getByRole("button", { name: "Aplicar" }).click();
        const confirm = page.getByRole("dialog", { name: "Alterar o armazenamento?" });
        await expectVisible(confirm, "the confirmation");
        await captureScreen(page, `storage-check-foreign-file-${size.width}`);
        await confirm.getByRole("button", { name: "Cancelar" }).click();
        await confirm.waitFor({ state: "hidden" });

        assertEqual(folderState(folder), before, "the other program's folder after a check and a Cancelar");
        assertEqual((await hostCall(page, "app_status")).unlockedProfileId !== null, true, "the vault still open");
        assertEqual(problems, [], "console");
      },
    ],
    [
      `${at}: a refusal stays in place while the form is edited, and a move back onto a copy older than a password change says so`,
      async ({ browser }) => {
        const { page, problems } = await openAt(browser, size);
        const other = join(state.host.dataDir, "outro.db");
        await openSettingsTab(page, "Armazenamento");
        await chooseFile(page, other);
        await page.getByRole("button", { name: "Aplicar" }).click();
        await confirmStorageChange(page, page.getByRole("dialog", { name: "Alterar o armazenamento?" }));
        await unlockOnScreen(page, password);
        // The master password changes in the other file: the default one keeps the old key material.
        const changed = "uma frase nova e bem mais longa";
        await hostCall(page, "account_password_change", { current: password, newPassword: changed });

        // As short as a 1280×720 screen less its panel leaves the window.
        await page.setViewportSize({ width: size.width, height: Math.min(size.height, 648) });
        await openSettingsTab(page, "Armazenamento");
        const apply = page.getByRole("button", { name: "Aplicar" });
        const copyBox = page.getByRole("checkbox", { name: /Copiar o cofre aberto/ });
        // The checkbox in view and clear of the action row, as for a user who has just left it ticked.
        await copyBox.focus();
        await until("the copy's checkbox in view", () =>
          copyBox.evaluate((box) => {
            const shown = box.getBoundingClientRect();
            const row = document.querySelector(".ts-settings-actions").getBoundingClientRect();
            return shown.top >= 0 && shown.bottom <= row.top;
          }),
        );
        // Where each stands, to the pixel: a scroll by the notice's room may leave half a pixel.
        const spots = async () => Promise.all([apply, copyBox].map((l) => l.evaluate((e) => Math.round(e.getBoundingClientRect().y))));
        const unrefused = await spots();
        await apply.click();
        const notice = page.getByRole("alert").filter({ hasText: "Este cofre já está no destino." });
        await expectVisible(notice, "the refusal of a copy onto a file that holds the vault");
        // The refusal comes without moving Aplicar or the checkbox it asks to untick, and whole in view.
        const refused = await spots();
        assert(
          refused.every((y, i) => Math.abs(y - unrefused[i]) <= 1),
          `Aplicar and the copy's checkbox moved with the refusal: from ${unrefused} to ${refused}`,
        );
        assert(
          await notice.evaluate((n) => n.getBoundingClientRect().top >= n.closest(".ts-main-content").getBoundingClientRect().top),
          "the refusal scrolled out at the top of the page",
        );
        const placed = await placeOf(apply);
        // Unticking the copy, as the notice says, moves nothing: the notice waits for the next Aplicar.
        await copyBox.uncheck();
        assert(await notice.isVisible(), "the refusal went away at the first edit");
        assertEqual(await placeOf(apply), placed, "where Aplicar is after the edit");
        await captureScreen(page, `storage-refusal-kept-${size.width}`);
        await page.setViewportSize(size);

        await apply.click();
        await notice.waitFor({ state: "hidden" });
        const confirm = page.getByRole("dialog", { name: "Alterar o armazenamento?" });
        await expectVisible(confirm, "the confirmation without a copy");
        await expectVisible(
          confirm.getByText(
            "A cópia deste cofre que está lá é mais antiga: ela abre com a senha mestra que tinha quando você a deixou, e o que você mudou desde então não está nela.",
            { exact: true },
          ),
          "the older copy, said before the user confirms",
        );
        assertEqual(await confirm.getByText(/mesma senha mestra/).count(), 0, "a promise of the same master password");
        await captureScreen(page, `storage-older-copy-${size.width}`);
        await confirmStorageChange(page, confirm);
        // The copy there opens with the password it had there.
        await unlockOnScreen(page, password);
        assertEqual(problems, [], "console");
      },
    ],
    [
      `${at}: an administrator's connection prepares an empty PostgreSQL server here, after a check that created nothing, and the vault moves on with the new user`,
      async ({ browser }) => {
        const pg = pgEnv();
        if (!pg) return noPgCluster;
        const database = `e2e_${randomBytes(5).toString("hex")}`;
        const ownUser = `e2e_${randomBytes(5).toString("hex")}`;
        psql(pg, pg.database || "tessary_test", `CREATE DATABASE ${database}`);
        try {
          const empty = catalogue(pg, database);
          const { page, problems } = await openAt(browser, size);
          const user1 = new URL(pg.user1Url);
          const admin = new URL(pg.adminUrl);
          await openSettingsTab(page, "Armazenamento");
          const form = { host: pg.host, port: pg.port, database, ca: pg.ca };
          await fillPostgresForm(page, { ...form, user: decodeURIComponent(user1.username), password: decodeURIComponent(user1.password) });
          await page.getByRole("button", { name: "Aplicar" }).click();
          const unprepared = page.getByRole("alert").filter({ hasText: "Este servidor ainda não foi preparado para o Tessary." });
          await expectVisible(unprepared, "the refusal of a server nobody prepared", 30_000);
          assertEqual(await page.getByText(/SQLSTATE/).count(), 0, "a permission error with its SQLSTATE");
          assertEqual(catalogue(pg, database), empty, "the empty database after a plain user's check");

          await page.getByLabel("Usuário", { exact: true }).fill(decodeURIComponent(admin.username));
          await page.getByLabel("Senha", { exact: true }).fill(decodeURIComponent(admin.password));
          await page.getByRole("button", { name: "Aplicar" }).click();
          await expectVisible(page.getByRole("heading", { name: "Você conectou como administrador do servidor" }), "the administrator panel", 30_000);
          assertEqual(await page.getByRole("dialog").count(), 0, "a confirmation for an administrator's connection");
          assertEqual(catalogue(pg, database), empty, "the empty database after the administrator's check");
          await captureScreen(page, `storage-settings-admin-${size.width}`);

          await page.getByLabel("Seu usuário no servidor").fill(ownUser);
          await page.getByRole("button", { name: "Preparar e usar meu usuário" }).click();
          const prepared = page.getByRole("dialog", { name: "Servidor preparado" });
          await expectVisible(prepared, "the prepared-server dialog", 60_000);
          await expectVisible(prepared.getByText(`Usuário: ${ownUser}`), "the new user's name");
          const generated = ((await prepared.getByText(/^Senha: /).textContent()) ?? "").replace(/^Senha: /, "").trim();
          await prepared.getByRole("button", { name: "Copiar senha" }).click();
          await until("the password on the clipboard", async () => (await clipboard(page)) === generated);
          await expectToldInToast(page, "Senha copiada");
          await prepared.getByRole("button", { name: "Continuar" }).click();

          const confirm = page.getByRole("dialog", { name: "Alterar o armazenamento?" });
          await expectVisible(confirm, "the confirmation of the move with the new user", 30_000);
          assertEqual(await page.getByLabel("Usuário", { exact: true }).inputValue(), ownUser, "the form's user after the preparation");
          await confirmStorageChange(page, confirm);
          await unlockOnScreen(page, password);
          const storage = (await hostCall(page, "app_status")).storage;
          assertEqual(storage.mode, "postgres", "the storage after the move");
          assert(storage.location.startsWith(`${ownUser}@`), `the stored connection: ${storage.location}`);
          assertEqual(problems, [], "console");
        } finally {
          await session.teardown();
          psql(pg, pg.database || "tessary_test", `DROP DATABASE IF EXISTS ${database} WITH (FORCE)`);
          try {
            psql(pg, pg.database || "tessary_test", `DROP ROLE IF EXISTS ${ownUser}`);
          } catch {
            // A role left behind holds nothing: its database is gone.
          }
        }
      },
    ],
  ];
});

export const teardown = () => session.teardown();
