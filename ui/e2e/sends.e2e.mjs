// Sends as a user of an account vault works with them, against the account
// double: a text Send is created and its one-time code copied (the dialog
// asks before a stray Escape loses it), it is opened from the list, its code
// regenerated and copied, switched off and on keeping its own dates, an
// expired Send stays closed, and the Send is deleted. A local vault explains
// why it has no Sends. A file Send is made from a file chosen in the native
// dialog, its bytes go to the storage target the server hands out, and it is
// opened from the list and deleted.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  accountReply,
  accountRequests,
  assert,
  assertEqual,
  captureScreen,
  clipboard,
  createAccountVaultByCommands,
  expectVisible,
  queueDialog,
  until,
} from "./harness.mjs";
import { sidebarEntry } from "./items-support.mjs";
import { openVault, scenarioSession } from "./settings-support.mjs";

const session = scenarioSession();

const day = 86_400_000;
const inDays = (n) => new Date(Date.now() + n * day).toISOString();
const wifi = {
  Id: "5e7d0001-0000-4000-8000-000000000001",
  AccessId: "wifi-sala-3",
  Type: 0,
  Name: "Senha do Wi-Fi da sala 3",
  Notes: null,
  MaxAccessCount: 5,
  AccessCount: 1,
  Password: true,
  Disabled: false,
  HideEmail: false,
  RevisionDate: inDays(0),
  ExpirationDate: inDays(3),
  DeletionDate: inDays(3),
  Text: { Text: "rede: sala3\nsenha: correto-cavalo", Hidden: false },
  Recipients: [],
};
const expired = {
  ...wifi,
  Id: "5e7d0002-0000-4000-8000-000000000002",
  AccessId: "contrato-antigo",
  Name: "Contrato antigo",
  Disabled: true,
  RevisionDate: inDays(-2),
  ExpirationDate: inDays(-1),
  DeletionDate: inDays(5),
};
const listed = (...sends) => ({ Data: sends });

const row = (page, name) => page.getByRole("region", { name: "Envios" }).getByRole("button", { name: new RegExp(name) });
const codeDialog = (page) => page.getByRole("dialog", { name: "Código de acesso do envio" });

/** Copies the code the dialog shows, after checking that Escape alone asks first. */
async function copyRevealedCode(page, code) {
  await expectVisible(codeDialog(page).getByText(code, { exact: true }), `the code ${code}`);
  await page.keyboard.press("Escape");
  await expectVisible(page.getByRole("dialog", { name: "Fechar sem guardar?" }), "the question before losing the code");
  await page.getByRole("button", { name: "Voltar" }).click();
  await codeDialog(page).getByRole("button", { name: "Copiar código" }).click();
  await until("the code in the clipboard", async () => (await clipboard(page)) === code);
  await codeDialog(page).getByRole("button", { name: "Fechar", exact: true }).last().click();
  await codeDialog(page).waitFor({ state: "hidden" });
}

/** An account vault on the double with no Sends yet, its Sends view open. */
async function openSends(browser) {
  const opened = await session.open(browser, { accountDouble: true });
  const { page } = opened;
  await openVault(page, async () => {
    await createAccountVaultByCommands(page);
    await accountReply(page, "GET", "/api/sends", 200, listed());
  });
  await sidebarEntry(page, "Envios seguros").click();
  await expectVisible(page.getByText("Nenhum envio ainda. Crie um link para compartilhar um texto ou arquivo."), "the empty list");
  return opened;
}

/** Deletes the Send whose detail is open, as the double answers it, and sees it gone from the list. */
async function deleteOpenSend(page, send) {
  await accountReply(page, "DELETE", `/api/sends/${send.Id}`, 200, null);
  await page.getByRole("button", { name: "Excluir envio" }).click();
  await page.getByRole("dialog", { name: "Excluir este envio?" }).getByRole("button", { name: "Excluir" }).click();
  await expectVisible(page.getByText("Selecione um envio ou crie um novo."), "the empty pane after the deletion");
  assertEqual(await row(page, send.Name).count(), 0, "the deleted Send's row");
  assertEqual((await accountRequests(page, "DELETE", `/api/sends/${send.Id}`)).length, 1, "deletions sent");
}

const contract = {
  ...wifi,
  Id: "5e7d0003-0000-4000-8000-000000000003",
  AccessId: "contrato-sala-3",
  Type: 1,
  Name: "contrato-sala-3.pdf",
  MaxAccessCount: null,
  AccessCount: 0,
  Text: null,
  File: { Id: "file-3", FileName: "contrato-sala-3.pdf", Size: 3000, SizeName: "2.93 KB", ContentType: "application/pdf" },
};

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "a text Send is created, its code copied once, regenerated, switched off and on, and deleted; an expired one stays closed",
    async ({ browser }) => {
      const { page, problems } = await openSends(browser);

      await page.getByRole("button", { name: "Novo envio" }).click();
      await expectVisible(page.getByRole("heading", { name: "Novo envio seguro" }), "the editor");
      await page.getByLabel("Nome", { exact: true }).fill(wifi.Name);
      await page.getByLabel("Texto", { exact: true }).fill(wifi.Text.Text);
      await page.getByLabel("Máximo de acessos").fill("5");
      await captureScreen(page, "sends-editor");
      await accountReply(page, "POST", "/api/sends", 200, { ...wifi, AccessCount: 0, AccessCode: "K7Q2-XM4P-8HDA" });
      await accountReply(page, "GET", "/api/sends", 200, listed(wifi, expired));
      await page.getByRole("button", { name: "Criar link" }).click();
      await expectVisible(codeDialog(page), "the one-time code dialog");
      await copyRevealedCode(page, "K7Q2-XM4P-8HDA");
      const created = await accountRequests(page, "POST", "/api/sends");
      assertEqual(created.length, 1, "creations sent");
      assert(
        JSON.stringify(created[0].body).includes(wifi.Name),
        `the created Send's name in the request: ${JSON.stringify(created[0].body).slice(0, 300)}`,
      );

      // Opened from the list after a reload of it.
      await page.getByRole("button", { name: "Atualizar" }).click();
      await expectVisible(row(page, "Contrato antigo"), "the listed expired Send");
      await row(page, wifi.Name).click();
      await expectVisible(page.getByRole("heading", { name: wifi.Name }), "the Send's detail");
      await expectVisible(page.getByText("1 de 5"), "the access count");
      await captureScreen(page, "sends-detail");

      await accountReply(page, "PUT", `/api/sends/${wifi.Id}`, 200, { ...wifi, Disabled: true });
      await page.getByRole("button", { name: "Desativar" }).click();
      await expectVisible(page.getByRole("button", { name: "Ativar" }), "the switched-off Send");
      await expectVisible(page.getByText("Desativado: quem abrir o link vê que o envio não está disponível."), "the stopped link's line");

      // A new code for the switched-off Send: its link stays closed until it is switched on.
      await accountReply(page, "POST", `/api/sends/${wifi.Id}/access-code`, 200, { AccessCode: "N3WC-0D3X-77QQ" });
      await page.getByRole("button", { name: "Gerar novo código" }).click();
      await page.getByRole("dialog", { name: "Gerar um novo código de acesso?" }).getByRole("button", { name: "Gerar novo código" }).click();
      await expectVisible(codeDialog(page), "the regenerated code's dialog");
      await captureScreen(page, "sends-access-code");
      await copyRevealedCode(page, "N3WC-0D3X-77QQ");
      await accountReply(page, "PUT", `/api/sends/${wifi.Id}`, 200, wifi);
      await page.getByRole("button", { name: "Ativar" }).click();
      await expectVisible(page.getByRole("button", { name: "Desativar" }), "the switched-on Send");
      const toggles = await accountRequests(page, "PUT", `/api/sends/${wifi.Id}`);
      assertEqual(toggles.length, 2, "toggles sent");
      for (const request of toggles) {
        assert(JSON.stringify(request.body).includes(wifi.ExpirationDate), `the Send's own expiration kept: ${JSON.stringify(request.body)}`);
      }

      await row(page, "Contrato antigo").click();
      await expectVisible(page.getByRole("heading", { name: "Contrato antigo" }), "the expired Send's detail");
      await page.getByRole("button", { name: "Ativar" }).click();
      await expectVisible(page.getByText("A data precisa ser hoje ou no futuro. Edite o envio para escolher uma data nova."), "the refusal");
      assertEqual((await accountRequests(page, "PUT", `/api/sends/${expired.Id}`)).length, 0, "an expired Send reopened");
      assert(await page.getByRole("button", { name: "Ativar" }).isVisible(), "the expired Send still closed");

      await row(page, wifi.Name).click();
      await deleteOpenSend(page, wifi);
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
  [
    "a file Send is made from a chosen file, its bytes go to the storage target, and it is opened from the list and deleted",
    async ({ browser }) => {
      const { page, problems } = await openSends(browser);
      const host = session.state.host;
      const marker = "cláusula de teste do contrato da sala 3";
      const file = join(host.dataDir, contract.File.FileName);
      writeFileSync(file, Buffer.concat([Buffer.from(marker), Buffer.alloc(contract.File.Size - Buffer.byteLength(marker), ".")]));

      await page.getByRole("button", { name: "Novo envio" }).click();
      await page.getByRole("radio", { name: /Arquivo/ }).check();
      await queueDialog(page, "open", file);
      await page.getByRole("button", { name: "Escolher arquivo" }).click();
      await expectVisible(page.getByText(new RegExp(`^${contract.File.FileName.replace(/\./g, "\\.")} · `)), "the chosen file");
      assertEqual(await page.getByLabel("Nome", { exact: true }).inputValue(), contract.File.FileName, "the name taken from the file");
      await captureScreen(page, "sends-editor-file");

      const storage = `${host.accountServer}/armazenamento/envios`;
      await accountReply(page, "POST", "/api/sends/file/presign", 200, {
        sendId: contract.Id,
        fileId: contract.File.Id,
        s3Key: "sends/file-3",
        contentType: "application/pdf",
        upload: { url: storage, fields: { key: "sends/file-3" } },
      });
      await accountReply(page, "POST", "/armazenamento/envios", 201, {});
      await accountReply(page, "POST", "/api/sends/file/finalize", 200, { ...contract, AccessCode: "F1LE-C0DE-3333" });
      await accountReply(page, "GET", "/api/sends", 200, listed(contract));
      await page.getByRole("button", { name: "Criar link" }).click();
      await expectVisible(codeDialog(page), "the one-time code dialog");
      await copyRevealedCode(page, "F1LE-C0DE-3333");
      const [presign] = await accountRequests(page, "POST", "/api/sends/file/presign");
      assertEqual([presign?.body?.fileName, presign?.body?.size], [contract.File.FileName, contract.File.Size], "the presign request");
      const uploads = await accountRequests(page, "POST", "/armazenamento/envios");
      assertEqual(uploads.length, 1, "uploads to the storage target");
      assert(String(uploads[0].body).includes(marker), "the file's bytes are not in the upload");
      assertEqual((await accountRequests(page, "POST", "/api/sends/file/finalize")).length, 1, "finalizations sent");

      await page.getByRole("button", { name: "Atualizar" }).click();
      await row(page, contract.Name).click();
      await expectVisible(page.getByRole("heading", { name: contract.Name }), "the file Send's detail");
      const section = page.getByRole("region", { name: "Arquivo" });
      await expectVisible(section.getByText(contract.File.FileName, { exact: true }), "the file's name in the detail");
      await expectVisible(section.getByText(/application\/pdf/), "the file's type in the detail");
      await captureScreen(page, "sends-file-detail");
      await deleteOpenSend(page, contract);
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
  [
    "a local vault explains why it has no Sends",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      await openVault(page);
      await sidebarEntry(page, "Envios seguros").click();
      await expectVisible(page.getByRole("heading", { name: "Envios seguros usam a Conta Tessary" }), "the explanation");
      await expectVisible(page.getByText(/só neste computador/), "where the local vault lives");
      assertEqual(await page.getByRole("button", { name: "Novo envio" }).count(), 0, "Novo envio on a local vault");
      await captureScreen(page, "sends-unavailable");
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
];

export const teardown = () => session.teardown();
