// Files going in and out of the vault, done as a user does it: a file
// attached to an item, saved back byte for byte and deleted; conflicts
// resolved each of the three ways; a browser's CSV imported, the vault
// exported as password-protected JSON and that file imported into another
// computer's vault. Each scenario runs on a host of its own.
import { randomBytes } from "node:crypto";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  acceptNextUpdate,
  accountServerItems,
  awaitCallAnswer,
  assert,
  assertEqual,
  captureScreen,
  createAccountVaultByCommands,
  createVaultByCommands,
  expectToldInToast,
  expectVisible,
  hostCall,
  makeConflict,
  openPage,
  queueDialog,
  secureNote,
  startHost,
  syncNowFromMenu,
  until,
} from "./harness.mjs";

const password = "cavalo correto bateria grampo";

// Hosts and browser contexts this file started, ended by its teardown.
const started = { hosts: [], contexts: [] };

/** A fresh host with a page at its address. */
async function freshPage(browser, options) {
  const host = await startHost(options);
  started.hosts.push(host);
  const { context, page, problems } = await openPage(browser, host);
  started.contexts.push(context);
  await page.goto(host.url);
  await expectVisible(page.locator('[data-started="true"]'), "the started page");
  return { host, page, problems };
}

async function reachMain(page) {
  await page.reload();
  await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");
}

const itemList = (page) => page.getByRole("listbox", { name: "Itens" });
const listedName = (page, name) => itemList(page).locator(".ts-item-name-text").getByText(name, { exact: true });
const nav = (page) => page.getByRole("navigation", { name: "Principal" });

async function showAllItems(page) {
  await nav(page)
    .getByRole("button", { name: /^Todos os itens/ })
    .click();
  await expectVisible(itemList(page), "the item list");
}

async function openSettingsData(page) {
  await nav(page).getByRole("button", { name: "Configurações" }).click();
  await page.getByRole("tab", { name: "Exportar e importar" }).click();
  await expectVisible(page.getByRole("heading", { name: "Exportar cofre" }), "the export card");
}

/** Checks the page told exactly this in a toast, even one a later toast covers. */
const toast = (page, text) => expectToldInToast(page, text, { exact: true });

/** Waits until the file at `path` holds exactly `bytes`. */
const fileHolds = (path, bytes) => until(`${path} written`, () => existsSync(path) && Buffer.compare(readFileSync(path), bytes) === 0);

/** KiB with two decimals, as the native side words a size of 1 KiB up to 1 MiB. */
const kib = (bytes) => `${(bytes / 1024).toFixed(2)} KB`;

/** @type {Array<[string, (ctx: any) => Promise<unknown>]>} */
export const scenarios = [
  [
    "a file attached to an item is listed with its size, saved back with the same bytes, and deleted after a confirmation",
    async ({ browser }) => {
      const { host, page, problems } = await freshPage(browser);
      await createVaultByCommands(page, { password });
      await hostCall(page, "vault_save", {
        id: null,
        input: { data: secureNote("Contrato de aluguel"), folderId: null, relocate: false },
      });
      await reachMain(page);
      const status = await hostCall(page, "app_status");
      if (status.storage?.attachments === false) return { skipped: "this storage keeps no attachments" };

      await listedName(page, "Contrato de aluguel").click();
      const panel = page.getByRole("region", { name: "Anexos" });
      await expectVisible(panel, "the attachments panel");
      await expectVisible(panel.getByText("Nenhum anexo. Arquivos até 100 MB, cifrados como o resto do cofre."), "the empty panel");
      await captureScreen(page, "attachments-empty");

      const bytes = randomBytes(4500);
      const original = join(host.dataDir, "planta.bin");
      writeFileSync(original, bytes);
      await queueDialog(page, "open", original);
      await panel.getByRole("button", { name: "Adicionar" }).click();
      const row = panel.getByRole("listitem").filter({ hasText: "planta.bin" });
      await expectVisible(row, "the attached file's row");
      await toast(page, "Anexo adicionado");
      // The size is the stored (encrypted) file's, a little over the plain one's, in KiB.
      const id = (await hostCall(page, "vault_list")).items.find((i) => i.name === "Contrato de aluguel")?.id;
      const [stored] = await hostCall(page, "attachments_list", { id });
      assert(stored.size >= bytes.length && stored.size < bytes.length + 1024, `stored size ${stored.size}`);
      assertEqual(stored.sizeName, kib(stored.size), "the size's words");
      await expectVisible(row.getByText(stored.sizeName, { exact: true }), "the attachment's size");
      await expectVisible(row.getByText("Neste cofre", { exact: true }), "the local state badge");
      await captureScreen(page, "attachments-listed");

      const copy = join(host.dataDir, "planta-salva.bin");
      await queueDialog(page, "save", copy);
      await row.getByRole("button", { name: "Salvar planta.bin" }).click();
      // The saved copy has the attached file's bytes.
      await fileHolds(copy, bytes);
      await toast(page, "“planta.bin” salvo");

      await row.getByRole("button", { name: "Excluir planta.bin" }).click();
      const confirm = page.getByRole("dialog", { name: "Excluir “planta.bin”?" });
      await expectVisible(confirm, "the delete confirmation");
      await expectVisible(confirm.getByText("O arquivo é apagado deste cofre. Não dá para desfazer."), "the local delete warning");
      await captureScreen(page, "attachments-delete-confirm");
      await confirm.getByRole("button", { name: "Excluir", exact: true }).click();
      await confirm.waitFor({ state: "hidden" });
      await row.waitFor({ state: "detached" });
      await toast(page, "Anexo excluído");
      await expectVisible(panel.getByText("Nenhum anexo. Arquivos até 100 MB, cifrados como o resto do cofre."), "the panel emptied");
      assertEqual(await hostCall(page, "attachments_list", { id }), [], "attachments kept after the delete");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "conflicts are resolved keeping the server's version, this computer's, and both; the banner and the count follow",
    async ({ browser }) => {
      const { page, problems } = await freshPage(browser, { accountDouble: true });
      await createAccountVaultByCommands(page, { password });
      await reachMain(page);
      const server = accountServerItems();
      const banner = page.locator(".ts-banner", { hasText: "aqui e em outro dispositivo ao mesmo tempo." });
      const conflictsEntry = nav(page).getByRole("button", { name: /^Conflitos/ });
      const conflictsHeading = page.getByRole("heading", { name: "Conflitos de sincronização" });
      const conflictCount = async () => (await hostCall(page, "vault_list")).conflicts;

      /** Resolves the one listed conflict by the button's label and checks that none is left. */
      const resolveOnly = async (cipherId, label) => {
        const card = page.locator(`[data-conflict="${cipherId}"]`);
        await expectVisible(card, "the conflict's card");
        await card.getByRole("button", { name: label }).click();
        await card.waitFor({ state: "detached" });
        await expectVisible(page.getByText("Nenhum conflito pendente.", { exact: true }), "the emptied conflict list");
        await banner.waitFor({ state: "hidden" });
        await conflictsEntry.waitFor({ state: "detached" });
        assertEqual(await conflictCount(), 0, `conflicts after ${label}`);
        await toast(page, "Conflito resolvido — será enviado na próxima sincronização");
      };

      // Kept as the server has it: reached from the sidebar.
      const first = await makeConflict(page, server, { name: "Contrato", changed: "Contrato assinado" });
      await expectVisible(banner.getByText("1 item foi alterado aqui e em outro dispositivo ao mesmo tempo."), "the banner");
      await expectVisible(conflictsEntry, "the sidebar's conflicts entry");
      assertEqual(await conflictsEntry.textContent(), "Conflitos1", "the sidebar's count");
      await conflictsEntry.click();
      await expectVisible(conflictsHeading, "the conflicts view");
      const card = page.locator(`[data-conflict="${first}"]`);
      await expectVisible(card.getByText(/ · diferenças: nome$/), "the differing parts");
      const here = card.locator(".ts-conflict-side", { hasText: "Neste computador" });
      const there = card.locator(".ts-conflict-side", { hasText: "No servidor" });
      await expectVisible(here.getByText("Contrato assinado", { exact: true }), "this computer's version");
      await expectVisible(there.getByText("Contrato", { exact: true }), "the server's version");
      await captureScreen(page, "conflicts-view");
      await resolveOnly(first, "Manter a do servidor");
      await captureScreen(page, "conflicts-none");
      await showAllItems(page);
      await expectVisible(listedName(page, "Contrato"), "the server's version in the list");
      assertEqual(await listedName(page, "Contrato assinado").count(), 0, "this computer's version after keeping the server's");

      // Kept as changed here: reached from the banner; the next sync sends it.
      const second = await makeConflict(page, server, { name: "Banco", changed: "Banco digital" });
      await expectVisible(banner, "the banner of the second conflict");
      await banner.getByRole("button", { name: "Resolver" }).click();
      await expectVisible(conflictsHeading, "the conflicts view from the banner");
      await resolveOnly(second, "Manter a deste computador");
      await acceptNextUpdate(page, server, second);
      await syncNowFromMenu(page);
      await until("this computer's version sent", async () =>
        (await hostCall(page, "vault_list")).items.some((i) => i.id === second && i.syncState === "synced"),
      );
      await showAllItems(page);
      await expectVisible(listedName(page, "Banco digital"), "this computer's version in the list");
      assertEqual(await listedName(page, "Banco").count(), 0, "the server's version after keeping this computer's");
      assertEqual(await conflictCount(), 0, "conflicts after the version was sent");

      // Both kept: the server's in place, this computer's as a copy.
      const third = await makeConflict(page, server, { name: "Seguro", changed: "Seguro do carro" });
      await expectVisible(banner, "the banner of the third conflict");
      await banner.getByRole("button", { name: "Resolver" }).click();
      await expectVisible(conflictsHeading, "the conflicts view for the third");
      await resolveOnly(third, "Manter as duas");
      await showAllItems(page);
      await expectVisible(listedName(page, "Seguro"), "the server's version kept");
      await expectVisible(listedName(page, "Seguro do carro (cópia local)"), "this computer's version as a copy");
      assertEqual(await listedName(page, "Seguro do carro").count(), 0, "the changed name without the copy's mark");
      await captureScreen(page, "conflicts-both-kept");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a browser's CSV is imported; the vault exported as protected JSON comes back into another computer's vault",
    async ({ browser }) => {
      const { host, page, problems } = await freshPage(browser);
      await createVaultByCommands(page, { password });
      await reachMain(page);
      await openSettingsData(page);
      await captureScreen(page, "settings-export-import");

      // The columns Chrome writes; one password holds a comma, one note a line break.
      const csv = join(host.dataDir, "senhas-do-navegador.csv");
      writeFileSync(
        csv,
        [
          "name,url,username,password,note",
          "Banco Azul,https://banco-azul.exemplo.com/entrar,ana,s3nh4-Azul-77,",
          'Correio Exemplo,https://mail.exemplo.com/,ana@exemplo.com,"vírgula,no-meio","conta pessoal\nsegunda linha"',
          "",
        ].join("\n"),
      );
      await queueDialog(page, "open", csv);
      await page.getByRole("button", { name: "Escolher arquivo…" }).click();
      await until("the two imported items", async () => (await hostCall(page, "vault_list")).items.length === 2);
      await toast(page, "2 itens importados");
      await showAllItems(page);
      await expectVisible(listedName(page, "Banco Azul"), "the first imported login");
      await expectVisible(listedName(page, "Correio Exemplo"), "the second imported login");
      await captureScreen(page, "imported-items");

      // Protected export: the file password and the master password typed again.
      await openSettingsData(page);
      const exportButton = page.getByRole("button", { name: "Exportar…" });
      assert(await exportButton.isDisabled(), "export enabled before the passwords were typed");
      const filePassword = "arquivo-bem-guardado-9";
      await page.getByLabel("Senha do arquivo", { exact: true }).fill(filePassword);
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      const exported = join(host.dataDir, "cofre-exportado.json");
      await queueDialog(page, "save", exported);
      await exportButton.click();
      // The typed passwords are emptied once the export has ended.
      await until(
        "the passwords emptied by the export",
        async () =>
          (await page.getByLabel("Senha do arquivo", { exact: true }).inputValue()) === "" &&
          (await page.getByLabel("Senha mestra", { exact: true }).inputValue()) === "",
      );
      await toast(page, "2 itens exportados");
      assert(existsSync(exported), "the export file was not written");
      const text = readFileSync(exported, "utf8");
      for (const clear of ["Banco Azul", "Correio Exemplo", "s3nh4-Azul-77", "banco-azul.exemplo.com", "ana@exemplo.com"]) {
        assert(!text.includes(clear), `the protected file holds ${clear} in clear`);
      }
      assertEqual(JSON.parse(text).encrypted, true, "the file marks itself encrypted");

      // A card has no CSV row: the CSV export says how many items it left out, and why.
      const card = join(host.dataDir, "cartao.json");
      const cardItem = { type: 3, name: "Cartão da empresa", card: { cardholderName: "Ana", number: "4111111111111111" } };
      writeFileSync(card, JSON.stringify({ encrypted: false, folders: [], items: [cardItem] }));
      await queueDialog(page, "open", card);
      await page.getByRole("button", { name: "Escolher arquivo…" }).click();
      await until("the imported card", async () => (await hostCall(page, "vault_list")).items.length === 3);
      await page.getByLabel("Formato", { exact: true }).selectOption("csv");
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      const exportedCsv = join(host.dataDir, "cofre-exportado.csv");
      await queueDialog(page, "save", exportedCsv);
      await exportButton.click();
      await toast(page, "2 itens exportados. 1 item ficou de fora: o CSV guarda só logins e notas");
      assert(!readFileSync(exportedCsv, "utf8").includes(cardItem.name), "the card in the CSV");
      assertEqual(problems, [], "console");

      // Another computer: without the file password the import is refused, with it the items come back.
      const other = await freshPage(browser);
      await createVaultByCommands(other.page, { email: "bia@exemplo.com", password: "outra frase bem comprida 42" });
      await reachMain(other.page);
      await openSettingsData(other.page);
      await queueDialog(other.page, "open", exported);
      await awaitCallAnswer(other.page, "import_vault", () => other.page.getByRole("button", { name: "Escolher arquivo…" }).click());
      await toast(other.page, "Não foi possível importar: este arquivo é protegido por senha");
      assertEqual((await hostCall(other.page, "vault_list")).items.length, 0, "items imported without the file password");
      await other.page.getByLabel("Senha do arquivo (se for protegido)", { exact: true }).fill(filePassword);
      await queueDialog(other.page, "open", exported);
      await other.page.getByRole("button", { name: "Escolher arquivo…" }).click();
      await until("the items imported on the other computer", async () => (await hostCall(other.page, "vault_list")).items.length === 2);
      await toast(other.page, "2 itens importados");
      await showAllItems(other.page);
      await expectVisible(listedName(other.page, "Banco Azul"), "the first login on the other computer");
      await expectVisible(listedName(other.page, "Correio Exemplo"), "the second login on the other computer");
      assertEqual(other.problems, [], "console of the other computer");
    },
  ],
];

export async function teardown() {
  for (const context of started.contexts.splice(0)) await context.close();
  for (const host of started.hosts.splice(0)) await host.stop();
}
