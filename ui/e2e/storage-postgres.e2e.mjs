// The first start on the office's PostgreSQL server, against the PostgreSQL
// test cluster: the administrator's connection is typed with the cluster's
// CA file, tested, the server is prepared with a database user of one's own
// (whose one-time password is copied), and a local vault made on that server
// opens in the main frame. Skipped, saying so, when no cluster is set up.
import { randomBytes } from "node:crypto";
import {
  assert,
  assertEqual,
  captureScreen,
  clipboard,
  expectMainFrame,
  expectToldInToast,
  expectVisible,
  hostCall,
  judgedSizes,
  pgEnv,
  queueDialog,
  toastsGone,
  until,
} from "./harness.mjs";
import { noPgCluster, scenarioSession, unlockOnScreen } from "./settings-support.mjs";

const email = "bruno@exemplo.com";
const password = "servidor da rede com frase longa";
const codeShape = /^[0-9A-Z]{4}(-[0-9A-Z]{4}){7}$/;

const session = scenarioSession();

/** @type {Array<[string, (ctx: any) => Promise<void | {skipped: string}>]>} */
export const scenarios = [
  [
    "a PostgreSQL administrator's address works: the server is prepared with one's own user and a vault opens on it",
    async ({ browser }) => {
      const pg = pgEnv();
      if (!pg) return noPgCluster;
      const admin = new URL(pg.adminUrl);
      // A new database user per run: the cluster outlives one run when started by hand.
      const ownUser = `e2e_${randomBytes(5).toString("hex")}`;

      const { page, problems } = await session.open(browser);
      await page.getByRole("button", { name: "Começar" }).click();

      await page.getByRole("button", { name: "Servidor PostgreSQL da rede" }).click();
      await page.getByLabel("Servidor", { exact: true }).fill(pg.host);
      await page.getByLabel("Porta").fill(pg.port);
      await page.getByLabel("Banco").fill(pg.database || admin.pathname.slice(1));
      await page.getByLabel("Usuário").fill(decodeURIComponent(admin.username));
      await page.getByLabel("Senha", { exact: true }).fill(decodeURIComponent(admin.password));
      await queueDialog(page, "open", pg.ca);
      await page.getByRole("button", { name: "Escolher…" }).click();
      const ca = page.getByLabel("Certificado da autoridade (CA)");
      await page.waitForFunction(([selector, path]) => document.querySelector(selector)?.value === path, [`#${await ca.getAttribute("id")}`, pg.ca]);
      const shown = await hostCall(page, "test_dialogs_shown");
      assertEqual(shown.at(-1)?.options?.filters?.[0]?.extensions, ["crt", "pem", "cer"], "the CA dialog's filter");

      await page.getByRole("button", { name: "Testar conexão" }).click();
      const working = page.getByText("Conexão com o PostgreSQL funcionando");
      await expectVisible(working, "the working connection's toast", 30_000);
      const panel = page.getByRole("heading", { name: "Você conectou como administrador do servidor" });
      await expectVisible(panel, "the administrator panel");
      assertEqual(await page.getByRole("button", { name: "Continuar" }).count(), 0, "Continuar with an administrator's connection");
      await panel.scrollIntoViewIfNeeded();
      // The screen as it stays, once the toast has gone by itself.
      await working.waitFor({ state: "hidden" });
      await captureScreen(page, "storage-postgres-admin");

      const prepare = page.getByRole("button", { name: "Preparar e usar meu usuário" });
      const nameField = page.getByLabel("Seu usuário no servidor");
      await nameField.fill("1abc");
      await expectVisible(page.getByText("Use 3 a 40 letras minúsculas, números e _, começando por letra"), "the user-name rule");
      assert(await prepare.isDisabled(), "the bootstrap is offered for a name that breaks the rule");
      // Typed in capitals: the field lower-cases it.
      await nameField.fill(ownUser.toUpperCase());
      assertEqual(await nameField.inputValue(), ownUser, "the own user name");
      await prepare.click();

      const prepared = page.getByRole("dialog", { name: "Servidor preparado" });
      await expectVisible(prepared, "the prepared-server dialog", 60_000);
      await expectVisible(prepared.getByText(`Usuário: ${ownUser}`), "the new user's name");
      const generated = ((await prepared.getByText(/^Senha: /).textContent()) ?? "").replace(/^Senha: /, "").trim();
      assert(generated.length >= 16, `the generated password: ${generated.length} characters`);
      await captureScreen(page, "storage-postgres-prepared");
      await prepared.getByRole("button", { name: "Copiar senha" }).click();
      await until("the password on the clipboard", async () => (await clipboard(page)) === generated);
      await expectToldInToast(page, "Senha copiada");
      await prepared.getByRole("button", { name: "Continuar" }).click();

      await expectVisible(page.getByRole("heading", { name: "Sincronizar com a Conta Tessary?" }), "vault step");
      await expectVisible(page.getByText(/fica só aqui \(no servidor da rede\)\.$/), "the server's note in the vault step");
      // The stored connection is the new user's, never the administrator's.
      const storage = (await hostCall(page, "app_status")).storage;
      assertEqual(storage.mode, "postgres", "storage mode");
      assert(storage.location.startsWith(`${ownUser}@`), `the stored connection: ${storage.location}`);
      assert(!storage.location.includes(admin.password), "the stored connection shows a password");
      await toastsGone(page);
      await captureScreen(page, "vault-step-postgres");

      await page.getByRole("button", { name: "Só neste computador" }).click();
      await page.getByLabel("E-mail", { exact: true }).fill(email);
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByLabel("Confirme a senha mestra").fill(password);
      await page.getByRole("button", { name: "Criar cofre" }).click();
      const kit = page.getByRole("dialog", { name: "Kit de recuperação" });
      await expectVisible(kit, "the recovery kit dialog", 60_000);
      const code = ((await kit.getByText(codeShape).textContent()) ?? "").trim();
      await kit.getByRole("button", { name: "Copiar" }).click();
      await until("the code on the clipboard", async () => (await clipboard(page)) === code);
      await expectToldInToast(page, "Código copiado");
      await kit.getByRole("button", { name: "Já guardei o código" }).click();

      await expectVisible(page.getByRole("heading", { name: "Últimos ajustes" }), "preferences step");
      await page.getByLabel("Atalho para abrir o Tessary").selectOption({ label: "Desligado" });
      await page.getByRole("button", { name: "Concluir" }).click();
      await expectMainFrame(page);
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the vault's content area");
      await expectVisible(page.getByLabel("Menu lateral").getByText("Servidor da rede").first(), "the storage in the sidebar");
      await captureScreen(page, "main-frame-postgres");

      // Where the vault is, as the unlock screen and the profile say it, at both sizes.
      for (const size of judgedSizes) {
        await page.setViewportSize(size);
        await page.getByRole("button", { name: "Bloquear", exact: true }).click();
        await expectVisible(page.getByText(`${email} · no servidor PostgreSQL da rede`, { exact: true }), "the unlock screen's place");
        assertEqual(await page.getByText("só neste computador").count(), 0, "the unlock screen says the vault is on this computer");
        await captureScreen(page, `unlock-postgres-${size.width}`);
        await unlockOnScreen(page, password);
        await page.getByRole("button", { name: /^Menu da conta de / }).click();
        await page.getByRole("menuitem", { name: "Minha conta" }).click();
        await expectVisible(page.getByText("Este cofre fica no servidor PostgreSQL da rede.", { exact: true }), "the profile's place");
        await expectVisible(page.getByText("Desligada — o cofre fica no servidor PostgreSQL da rede", { exact: true }), "the profile's sync row");
        assertEqual(await page.getByText(/só neste computador|só aqui/).count(), 0, "the profile says the vault is on this computer");
        await captureScreen(page, `profile-postgres-${size.width}`);
      }
      assertEqual(problems, [], "console");
    },
  ],
];

export const teardown = () => session.teardown();
