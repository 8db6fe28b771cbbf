// Every numeric and date field of the page through the real command table: a
// value its rule refuses gets the form's own Portuguese message (the
// browser's English validation bubble never pre-empts it), the message goes
// once the field is corrected, and a value the rule takes is sent as typed.
import { accountReply, accountRequests, assert, assertEqual, createAccountVaultByCommands, expectVisible, until } from "./harness.mjs";
import { expectToast, openAdminView, openConsole } from "./admin-support.mjs";
import { sidebarEntry } from "./items-support.mjs";
import { openVault, scenarioSession } from "./settings-support.mjs";

const session = scenarioSession();
let adminConsole = null;

const localDay = (days) => {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

/** Every form on screen leaves the checking to the page. */
async function expectOwnChecks(page) {
  const flags = await page.locator("form").evaluateAll((forms) => forms.map((form) => form.noValidate));
  assert(flags.length > 0 && flags.every(Boolean), `forms that let the browser check: ${JSON.stringify(flags)}`);
}

/**
 * Runs the table on one form: each row fills its field with a refused value,
 * presses the submit button and sees the row's message in the form's notice;
 * filling the field again with another value the same rule refuses keeps the
 * message, and the correction takes it away without a new press.
 */
async function refusalTable(page, { notice, submit, request }, rows) {
  for (const { field, refused, still, corrected, message } of rows) {
    const before = (await accountRequests(page, request.method, request.path)).length;
    await field(page).fill(refused);
    await submit(page).click();
    await expectVisible(notice(page).filter({ hasText: message }), `the form's own message for ${refused}: ${message}`);
    if (still !== undefined) {
      await field(page).fill(still);
      await expectVisible(notice(page).filter({ hasText: message }), `the message kept for ${still}`);
    }
    await field(page).fill(corrected);
    await notice(page).filter({ hasText: message }).waitFor({ state: "hidden" });
    assertEqual((await accountRequests(page, request.method, request.path)).length, before, `requests sent for ${refused}`);
  }
}

export const scenarios = [
  [
    "the Sends editor's access limit, availability date and schedule speak through its own messages",
    async ({ browser }) => {
      const { page } = await session.open(browser, { accountDouble: true });
      await openVault(page, async () => {
        await createAccountVaultByCommands(page);
        await accountReply(page, "GET", "/api/sends", 200, { Data: [] });
      });
      await sidebarEntry(page, "Envios seguros").click();
      await page.getByRole("button", { name: "Novo envio" }).click();
      await expectVisible(page.getByRole("heading", { name: "Novo envio seguro" }), "the editor");
      await expectOwnChecks(page);
      await page.getByLabel("Nome", { exact: true }).fill("Senha do Wi-Fi");
      await page.getByLabel("Texto", { exact: true }).fill("correto-cavalo");
      await page.getByLabel("Enviar o link por e-mail (opcional)").fill("bia@exemplo.com");
      await page.getByLabel("Quando").selectOption("scheduled");

      const editor = {
        notice: (p) => p.locator("form.ts-send-editor").getByRole("alert"),
        submit: (p) => p.getByRole("button", { name: "Criar link" }),
        request: { method: "POST", path: "/api/sends" },
      };
      await refusalTable(page, editor, [
        {
          field: (p) => p.getByLabel("Máximo de acessos"),
          refused: "0",
          still: "-2",
          corrected: "3",
          message: "O máximo de acessos precisa ser 1 ou mais",
        },
        {
          field: (p) => p.getByLabel("Máximo de acessos"),
          refused: "1.5",
          corrected: "3",
          message: "O máximo de acessos precisa ser 1 ou mais",
        },
        {
          field: (p) => p.getByLabel("Disponível até"),
          refused: localDay(-1),
          still: localDay(-30),
          corrected: localDay(0),
          message: "A data precisa ser hoje ou no futuro",
        },
        {
          field: (p) => p.getByLabel("Enviar em"),
          refused: "",
          corrected: `${localDay(1)}T09:30`,
          message: "Escolha quando enviar o e-mail",
        },
      ]);

      // Today and a limit of 3 are taken, and sent (without the e-mail, which is not looked at here).
      await page.getByLabel("Enviar o link por e-mail (opcional)").fill("");
      const now = new Date().toISOString();
      await accountReply(page, "POST", "/api/sends", 200, {
        Id: "5e7d0009-0000-4000-8000-000000000009",
        AccessId: "wifi",
        Type: 0,
        Name: "Senha do Wi-Fi",
        MaxAccessCount: 3,
        AccessCount: 0,
        Password: true,
        Disabled: false,
        HideEmail: false,
        RevisionDate: now,
        ExpirationDate: now,
        DeletionDate: now,
        Text: { Text: "correto-cavalo", Hidden: false },
        Recipients: [],
        AccessCode: "K7Q2-XM4P-8HDA",
      });
      await editor.submit(page).click();
      await until("the Send sent", async () => (await accountRequests(page, "POST", "/api/sends")).length === 1);
      const [sent] = await accountRequests(page, "POST", "/api/sends");
      assert(/"maxAccessCount":3[,}]/i.test(JSON.stringify(sent.body)), `the access limit sent: ${JSON.stringify(sent.body).slice(0, 400)}`);
    },
  ],
  [
    "the workspace's type scale refuses 2.5 with its own message and saves 1.33",
    async ({ browser }) => {
      await session.teardown();
      adminConsole = await openConsole(browser);
      const { page } = adminConsole;
      await accountReply(page, "GET", "/api/tenant", 200, { data: { name: "Acme Ltda", slug: "acme", settings: {} } });
      await accountReply(page, "GET", "/api/tenant/ip-restriction", 200, { data: { enabled: false, entries: [], currentIp: "203.0.113.7" } });
      await openAdminView(page, "Workspace");
      await expectVisible(page.getByLabel("Nome do workspace"), "the form");
      await expectOwnChecks(page);
      await page.getByText("Ajuste fino de tipografia").click();
      const form = {
        notice: (p) => p.getByRole("form", { name: "Configurações do workspace" }).getByRole("alert"),
        submit: (p) => p.getByRole("button", { name: "Salvar configurações" }),
        request: { method: "PUT", path: "/api/tenant" },
      };
      await refusalTable(page, form, [
        { field: (p) => p.getByLabel("Escala tipográfica"), refused: "2.5", still: "0.9", corrected: "1.33", message: "Escala entre 1 e 2" },
      ]);
      await accountReply(page, "PUT", "/api/tenant", 200, { data: { name: "Acme Ltda" } });
      await form.submit(page).click();
      await expectToast(page, "Configurações salvas");
      const [update] = (await accountRequests(page, "PUT", "/api/tenant")).map((r) => r.body);
      assert(JSON.stringify(update).includes('"scale":1.33'), `the scale sent as typed: ${JSON.stringify(update)}`);
    },
  ],
];

export async function teardown() {
  await adminConsole?.close();
  adminConsole = null;
  await session.teardown();
}
