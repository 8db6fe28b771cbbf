// A new Tessary account made during the first start: the workspace address is
// checked with the server, a hint that gives the password away is refused,
// the account is registered against the account-server double, and the
// e-mail is confirmed with the 8-digit code (a wrong code is refused with the
// server's text, a resend clears the field), then the sign-in form opens with
// the new address filled in.
import { assert, assertEqual, captureScreen, expectToldInToast, expectVisible, hostCall, openPage, startHost, until } from "./harness.mjs";

const typedEmail = "  Nova@Exemplo.COM ";
const email = "nova@exemplo.com";
const password = "cavalo correto bateria grampo";

const state = { host: null, context: null };

const reply = (page, method, path, status, body, once = false) => hostCall(page, "test_account_reply", { method, path, status, body, once });
const requests = (page, method, path) => hostCall(page, "test_account_requests", { method, path });

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "a new account is registered and its e-mail confirmed with the code",
    async ({ browser }) => {
      state.host = await startHost({ accountDouble: true });
      const { context, page, problems } = await openPage(browser, state.host);
      state.context = context;
      await page.goto(state.host.url);
      await page.getByRole("button", { name: "Começar" }).click();
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();
      await expectVisible(page.getByRole("heading", { name: "Sincronizar com a Conta Tessary?" }), "vault step");
      await page.getByRole("button", { name: "Sincronizar" }).click();
      await page.getByRole("tab", { name: "Criar conta" }).click();
      const panel = page.getByRole("tabpanel", { name: "Criar conta" });
      await expectVisible(panel.getByLabel("Seu nome"), "the registration form");

      // The workspace address follows the company's name and is checked when leaving the field.
      await reply(page, "GET", "/api/accounts/check-slug", 200, { available: true });
      await panel.getByLabel("Seu nome").fill("Ana Souza");
      await panel.getByLabel("E-mail", { exact: true }).fill(typedEmail);
      await panel.getByLabel("Empresa").fill("Minha Empresa");
      const slug = panel.getByLabel("Endereço do workspace");
      assertEqual(await slug.inputValue(), "minha-empresa", "the address made of the company's name");
      await panel.getByLabel("Senha mestra", { exact: true }).click();
      await expectVisible(panel.getByText(/^minha-empresa\..+ está disponível$/), "the address's availability");
      assertEqual(
        (await requests(page, "GET", "/api/accounts/check-slug")).map((r) => r.query),
        ["slug=minha-empresa"],
        "slug checks",
      );

      await panel.getByLabel("Senha mestra", { exact: true }).fill(password);
      await panel.getByLabel("Confirme a senha mestra").fill(password);
      // A hint that holds the password is refused before anything is sent.
      const hint = panel.getByLabel("Dica da senha (opcional)");
      await hint.fill(`a minha é ${password}`);
      await panel.getByRole("button", { name: "Criar conta" }).click();
      await expectVisible(panel.getByRole("alert").getByText("A dica não pode conter a senha"), "the hint refusal");
      await captureScreen(page, "register-hint-refused");
      assertEqual(await requests(page, "POST", "/api/accounts/register"), [], "registrations before a valid form");

      await hint.fill("");
      await reply(page, "POST", "/api/accounts/register", 201, {});
      await panel.getByRole("button", { name: "Criar conta" }).click();
      await expectVisible(panel.getByText("Conta criada. Confirme o e-mail antes de entrar."), "the account-made notice");
      const code = panel.getByLabel("Código de verificação");
      await expectVisible(code, "the e-mail code field");
      await expectVisible(panel.getByText(email, { exact: true }), "the address the code went to");
      await captureScreen(page, "register-verify-email");

      const [registration] = await requests(page, "POST", "/api/accounts/register");
      const body = registration.body;
      assertEqual(
        { email: body.email, name: body.name, kdf: body.kdf, kdfIterations: body.kdfIterations, tenantSlug: body.tenantSlug },
        { email, name: "Ana Souza", kdf: 0, kdfIterations: 600000, tenantSlug: "minha-empresa" },
        "the registration",
      );
      assert(!("masterPasswordHint" in body), "an empty hint was sent");
      assert(!JSON.stringify(body).includes(password), "the password itself went to the server");

      // Seven digits: refused on the page.
      await code.fill("1234-567");
      await panel.getByRole("button", { name: "Confirmar e-mail" }).click();
      await expectVisible(panel.getByText("Digite o código de 8 dígitos que enviamos por e-mail"), "the code-length message");
      assertEqual(await requests(page, "POST", "/api/accounts/verify-email"), [], "verifications of a short code");

      // A code the server refuses: its text is shown, the typed code stays.
      await reply(page, "POST", "/api/accounts/verify-email", 400, { message: "Código inválido ou expirado" }, true);
      await code.fill("1234-5678");
      await panel.getByRole("button", { name: "Confirmar e-mail" }).click();
      await expectVisible(panel.getByRole("alert").getByText("Código inválido ou expirado"), "the refused code's message");
      assertEqual(await code.inputValue(), "1234-5678", "the typed code stays after a refusal");
      await captureScreen(page, "register-code-refused");

      // A new code: the old one is cleared from the field.
      await reply(page, "POST", "/api/accounts/resend-verification", 200, {});
      await panel.getByRole("button", { name: "Reenviar código" }).click();
      await until("the field emptied by the resend", async () => (await code.inputValue()) === "");
      await expectToldInToast(page, "Se a conta ainda não foi confirmada, enviamos um novo código.");
      assertEqual(
        (await requests(page, "POST", "/api/accounts/resend-verification")).map((r) => r.body),
        [{ email }],
        "resends",
      );

      await reply(page, "POST", "/api/accounts/verify-email", 200, {});
      await code.fill("8765 4321");
      await panel.getByRole("button", { name: "Confirmar e-mail" }).click();
      const signIn = page.getByRole("tabpanel", { name: "Conta Tessary" });
      await expectVisible(signIn.getByRole("button", { name: "Entrar", exact: true }), "the sign-in form");
      await expectToldInToast(page, "E-mail confirmado");
      assertEqual(await signIn.getByLabel("E-mail", { exact: true }).inputValue(), email, "the sign-in's e-mail");
      assertEqual(
        (await requests(page, "POST", "/api/accounts/verify-email")).map((r) => r.body),
        [
          { email, code: "12345678" },
          { email, code: "87654321" },
        ],
        "verifications",
      );
      await captureScreen(page, "register-confirmed-sign-in");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await state.context?.close();
  await state.host?.stop();
  Object.assign(state, { host: null, context: null });
}
