// The first start of someone who syncs: a PostgreSQL address that answers
// nothing is reported in place, the local file is chosen instead, and the
// account sign-in goes through a two-step code against the account-server
// double, scripted with the same answers the native tests give.
import { createServer } from "node:net";
import { assert, assertEqual, captureScreen, expectVisible, hostCall, openPage, startHost } from "./harness.mjs";

const email = "ana@exemplo.com";
const password = "cavalo correto bateria grampo";
const tokenPath = "/identity/connect/token";

const state = { host: null, context: null };

/** A port of 127.0.0.1 that nothing listens on: bound once, then released. */
async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const reply = (page, method, path, status, body, once = false) => hostCall(page, "test_account_reply", { method, path, status, body, once });

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "a PostgreSQL address that answers nothing is reported, then an account signs in with a two-step code",
    async ({ browser }) => {
      state.host = await startHost({ accountDouble: true });
      const { context, page, problems } = await openPage(browser, state.host);
      state.context = context;
      await page.goto(state.host.url);
      await page.getByRole("button", { name: "Começar" }).click();

      await page.getByRole("button", { name: "Servidor PostgreSQL da rede" }).click();
      await page.getByLabel("Servidor", { exact: true }).fill("127.0.0.1");
      await page.getByLabel("Porta").fill(String(await closedPort()));
      await page.getByLabel("Usuário").fill("maria_silva");
      await page.getByLabel("Senha", { exact: true }).fill("senha do banco");
      const proceed = page.getByRole("button", { name: "Continuar" });
      assert(await proceed.isDisabled(), "Continuar is usable before a test");
      await page.getByRole("button", { name: "Testar conexão" }).click();
      const failure = page.getByRole("alert");
      await expectVisible(failure, "the failed connection's message", 30_000);
      assert(((await failure.textContent()) ?? "").trim() !== "", "the failure's message is empty");
      assert(await proceed.isDisabled(), "Continuar is usable after a failed test");
      await failure.scrollIntoViewIfNeeded();
      await captureScreen(page, "storage-postgres-unreachable");

      await page.getByRole("button", { name: "Neste computador" }).click();
      await proceed.click();

      await expectVisible(page.getByRole("heading", { name: "Sincronizar com a Conta Tessary?" }), "vault step");
      await page.getByRole("button", { name: "Sincronizar" }).click();
      const server = page.getByLabel("Servidor", { exact: true });
      assertEqual(await server.inputValue(), state.host.accountServer, "the server field starts on the configured server");
      await captureScreen(page, "vault-sign-in");

      await reply(page, "POST", "/api/accounts/prelogin", 200, { Kdf: 0, KdfIterations: 100000 });
      await reply(
        page,
        "POST",
        tokenPath,
        400,
        { error: "invalid_grant", TwoFactorProviders: [0, 1], TwoFactorProviders2: { 1: { Email: "a***@exemplo.com" } } },
        true,
      );
      await page.getByLabel("E-mail", { exact: true }).fill(email);
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Entrar", exact: true }).click();

      const code = page.getByLabel("Código de verificação");
      await expectVisible(code, "the two-step code field");
      await expectVisible(page.getByText("Digite o código de 6 dígitos do app autenticador."), "the authenticator hint");
      await page.getByRole("button", { name: "E-mail", exact: true }).click();
      await expectVisible(page.getByText("Enviamos o código para a***@exemplo.com."), "the e-mail hint");
      await captureScreen(page, "vault-two-step");

      // Too short: refused before anything is sent.
      await code.fill("12345");
      await page.getByRole("button", { name: "Verificar" }).click();
      await expectVisible(page.getByText("O código tem de 6 a 8 números"), "the code-length message");
      assertEqual((await hostCall(page, "test_account_requests", { method: "POST", path: tokenPath })).length, 1, "grants");

      await reply(page, "POST", tokenPath, 200, {
        access_token: "at-1",
        expires_in: 3600,
        refresh_token: "rt-1",
        tenant_slug: "acme",
      });
      await code.fill("123 456");
      assertEqual(await code.inputValue(), "123456", "blanks are dropped while typing");
      await page.getByRole("button", { name: "Verificar" }).click();

      await expectVisible(page.getByRole("button", { name: "Criar cofre sincronizado" }), "the pending-account panel");
      await expectVisible(page.getByText(email, { exact: true }), "the account's e-mail");
      await expectVisible(page.getByText("acme", { exact: true }), "the workspace");
      await captureScreen(page, "vault-pending-account");

      const grants = await hostCall(page, "test_account_requests", { method: "POST", path: tokenPath });
      assertEqual(grants.length, 2, "grants");
      const body = String(grants[1].body);
      for (const part of ["twoFactorToken=123456", "twoFactorProvider=1", "twoFactorRemember=true"]) {
        assert(body.includes(part), `the second grant lacks ${part}: ${body}`);
      }

      // Another account: the pending sign-in is dropped and the form returns.
      await page.getByRole("button", { name: "Usar outra conta" }).click();
      await expectVisible(page.getByRole("button", { name: "Entrar", exact: true }), "the sign-in form again");
      assertEqual(await page.getByLabel("Senha mestra", { exact: true }).inputValue(), "", "the password is not kept");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await state.context?.close();
  await state.host?.stop();
  Object.assign(state, { host: null, context: null });
}
