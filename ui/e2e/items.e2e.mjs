// Items in a local vault as a user handles them: one of each kind added
// through "Novo item" and found again by search with its secrets masked until
// revealed; an edit and moves between folders made in the tree; the trash,
// restore and delete for good; a copied password that leaves the clipboard
// after the clear delay.
import { assert, assertEqual, captureScreen, clipboard, closeStory, expectVisible, hostCall, openLocalVault } from "./harness.mjs";
import {
  captureQuiet,
  chooseTreeNode,
  detailPane,
  detailRow,
  editorForm,
  expectRow,
  expectSecretRow,
  expectToast,
  findBySearch,
  itemList,
  itemRow,
  MASK,
  saveItem,
  searchBox,
  sidebarEntry,
  startNewItem,
  tree,
  treeAction,
  treeNode,
  until,
} from "./items-support.mjs";

const story = { host: null, context: null, page: null, problems: [] };

const login = { name: "Banco Horizonte", user: "ana.souza", password: "Gx7!pQ2#vLm9$wRt", site: "https://banco.exemplo.com" };
const totpLogin = { name: "Correio Nuvem", user: "ana@nuvem.exemplo", password: "lua-cheia-sobre-o-rio-7", secret: "JBSWY3DPEHPK3PXP" };
const note = { name: "Alarme de casa", notes: "Código do alarme: 4821, senha da central 9090" };
const card = { name: "Cartão Aurora", holder: "ANA SOUZA", brand: "Visa", number: "4111111111111111", code: "737", month: "08", year: "2030" };
const identity = { name: "Documentos Ana", first: "Ana", last: "Souza", email: "ana@exemplo.com", ssn: "123.456.789-09", city: "Recife" };

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "an item of each kind is added through Novo item, found by search, and its detail masks the secrets until revealed",
    async ({ browser }) => {
      const page = await openLocalVault(browser, story);
      const { problems } = story;
      await captureScreen(page, "items-empty-vault");

      // A login, with the generator dialog seen on the way.
      let form = await startNewItem(page, "Login", login.name);
      await captureScreen(page, "items-editor-login");
      await form.getByRole("button", { name: "Gerar senha" }).click();
      const generator = page.getByRole("dialog", { name: "Gerador de senhas" });
      await expectVisible(generator, "the generator dialog");
      await captureScreen(page, "items-editor-generator");
      await page.keyboard.press("Escape");
      await generator.waitFor({ state: "hidden" });
      await form.getByLabel("Usuário", { exact: true }).fill(login.user);
      await form.getByLabel("Senha", { exact: true }).fill(login.password);
      await form.getByLabel("Site", { exact: true }).fill(login.site);
      await saveItem(page, login.name);

      // A login that carries a two-step code, set through the code dialog.
      form = await startNewItem(page, "Login", totpLogin.name);
      await form.getByLabel("Usuário", { exact: true }).fill(totpLogin.user);
      await form.getByLabel("Senha", { exact: true }).fill(totpLogin.password);
      await form.getByRole("button", { name: "Configurar" }).click();
      const totpDialog = page.getByRole("dialog", { name: "Código de verificação" });
      await expectVisible(totpDialog, "the code dialog");
      await totpDialog.getByLabel("Chave (secret)").fill(totpLogin.secret);
      await totpDialog.getByLabel("Serviço (emissor)").fill("Nuvem");
      await totpDialog.getByLabel("Conta", { exact: true }).fill(totpLogin.user);
      await captureScreen(page, "items-editor-totp-dialog");
      await totpDialog.getByRole("button", { name: "Usar este código" }).click();
      await totpDialog.waitFor({ state: "hidden" });
      assertEqual(await form.getByLabel("Código de verificação (TOTP)").inputValue(), `Nuvem · ${totpLogin.user}`, "the code box");
      await saveItem(page, totpLogin.name);

      form = await startNewItem(page, "Nota segura", note.name);
      await form.getByLabel("Notas", { exact: true }).fill(note.notes);
      await captureScreen(page, "items-editor-note");
      await saveItem(page, note.name);

      form = await startNewItem(page, "Cartão", card.name);
      await form.getByLabel("Titular", { exact: true }).fill(card.holder);
      await form.getByLabel("Bandeira", { exact: true }).fill(card.brand);
      await form.getByLabel("Número", { exact: true }).fill(card.number);
      await form.getByLabel("Código de segurança", { exact: true }).fill(card.code);
      await form.getByLabel("Mês de validade", { exact: true }).fill(card.month);
      await form.getByLabel("Ano de validade", { exact: true }).fill(card.year);
      await captureScreen(page, "items-editor-card");
      await saveItem(page, card.name);

      form = await startNewItem(page, "Identidade", identity.name);
      // The person's fields sit under their own heading, the person's name under its own label.
      const person = form.getByRole("region", { name: "Identidade" });
      await until("the person's fields under their heading", async () => (await person.getByLabel("Primeiro nome", { exact: true }).count()) === 1);
      await person.getByLabel("Primeiro nome", { exact: true }).fill(identity.first);
      await form.getByLabel("Sobrenome", { exact: true }).fill(identity.last);
      await form.getByLabel("E-mail", { exact: true }).fill(identity.email);
      await form.getByLabel("CPF", { exact: true }).fill(identity.ssn);
      await form.getByLabel("Cidade", { exact: true }).fill(identity.city);
      await captureScreen(page, "items-editor-identity");
      await saveItem(page, identity.name);

      await until("five items in the list", async () => (await itemList(page).getByRole("option").count()) === 5);
      await captureQuiet(page, "items-list-five");

      // Each found again by search, its detail as typed.
      await findBySearch(page, login.name, "horizonte");
      await expectRow(page, "Usuário", login.user);
      await expectSecretRow(page, "Senha", login.password);
      await expectRow(page, "Site", login.site);
      await captureQuiet(page, "items-detail-login");

      await findBySearch(page, totpLogin.name, "correio");
      await expectSecretRow(page, "Senha", totpLogin.password);
      await expectVisible(detailPane(page).getByText("Código 2FA"), "the live code");
      const code = await detailPane(page).locator(".ts-totp-badge-code").textContent();
      assert(/^\d{3} \d{3}$/.test(code ?? ""), `the live code reads ${code}`);
      await captureQuiet(page, "items-detail-totp-login");

      await findBySearch(page, note.name, "alarme");
      await expectRow(page, "Notas", note.notes);
      await captureQuiet(page, "items-detail-note");

      await findBySearch(page, card.name, "aurora");
      await expectRow(page, "Titular", card.holder);
      await expectRow(page, "Bandeira", card.brand);
      await expectRow(page, "Validade", `${card.month}/${card.year}`);
      await expectSecretRow(page, "Número", card.number);
      await expectSecretRow(page, "Código de segurança", card.code);
      await captureQuiet(page, "items-detail-card");

      await findBySearch(page, identity.name, "documentos");
      for (const [label, value] of [
        ["Primeiro nome", identity.first],
        ["Sobrenome", identity.last],
        ["E-mail", identity.email],
        ["CPF", identity.ssn],
        ["Cidade", identity.city],
      ]) {
        await expectRow(page, label, value);
      }
      assertEqual(await detailRow(page, "Telefone").count(), 0, "an empty identity field draws no row");
      await captureQuiet(page, "items-detail-identity");

      // A term no item holds empties the list.
      await searchBox(page).fill("nada-disso-existe");
      await until("the list emptied by a search", async () => (await itemList(page).getByRole("option").count()) === 0);
      await searchBox(page).fill("");
      await until("the whole list back", async () => (await itemList(page).getByRole("option").count()) === 5);
      assertEqual(problems, [], "console");
    },
  ],
  [
    "an item is edited and moved between two folders made in the tree; each folder lists it while it lies there",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario left no vault");
      await findBySearch(page, login.name, "horizonte");
      await detailPane(page).getByRole("button", { name: "Editar" }).click();
      await expectVisible(page.getByRole("heading", { name: "Editar login" }), "the editor of the login");
      await captureScreen(page, "items-editor-edit-login");
      const form = editorForm(page);
      await form.getByLabel("Usuário", { exact: true }).fill("ana.horizonte");
      await saveItem(page, login.name, "Item salvo");
      await expectRow(page, "Usuário", "ana.horizonte");
      await searchBox(page).fill("");

      // Two folders through the tree's own controls.
      for (const name of ["Finanças", "Casa"]) {
        await treeAction(page, tree(page).locator(".ts-tree-header").filter({ hasText: "Pessoal" }), "Nova pasta pessoal");
        const box = tree(page).getByPlaceholder("Nome da pasta");
        await expectVisible(box, "the new folder box");
        await box.fill(name);
        if (name === "Finanças") await captureQuiet(page, "items-tree-new-folder");
        await box.press("Enter");
        await expectVisible(treeNode(page, name), `the folder ${name} in the tree`);
      }

      // From the whole vault, whose list still shows the login once it moved.
      const moveTo = async (folder) => {
        await sidebarEntry(page, "Todos os itens").click();
        await searchBox(page).fill("horizonte");
        await itemRow(page, login.name).click();
        await detailPane(page).getByRole("button", { name: "Editar" }).click();
        await editorForm(page).getByLabel("Pasta", { exact: true }).selectOption({ label: folder });
        await saveItem(page, login.name, "Item salvo");
        await searchBox(page).fill("");
      };
      const listed = async (node) => {
        await chooseTreeNode(page, node);
        return itemList(page).getByRole("option").allTextContents();
      };

      await moveTo("Finanças");
      await expectVisible(detailPane(page).getByText(/Login · Finanças · atualizado em/), "the folder in the detail's subtitle");
      await until("the login listed under Finanças", async () => (await listed("Finanças")).some((t) => t.includes(login.name)));
      assertEqual((await listed("Finanças")).length, 1, "items in Finanças");
      assertEqual(await treeNode(page, "Finanças").locator(".ts-tree-count").textContent(), "1", "the count of Finanças");
      await captureQuiet(page, "items-tree-folder-selected");

      await moveTo("Casa");
      await until("the login listed under Casa", async () => (await listed("Casa")).some((t) => t.includes(login.name)));
      assertEqual(await listed("Finanças"), [], "Finanças after the move");
      const unfiled = await listed("Sem pasta");
      assert(!unfiled.some((t) => t.includes(login.name)), "the login still shows under Sem pasta");
      assertEqual(unfiled.length, 4, "items without a folder");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "an item goes to the trash, is restored from Lixeira, goes again and is deleted for good from every list",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario left no vault");
      await sidebarEntry(page, "Todos os itens").click();
      await findBySearch(page, note.name, "alarme");
      await detailPane(page).getByRole("button", { name: "Mover para a lixeira" }).click();
      await until("the note gone from the search", async () => (await itemRow(page, note.name).count()) === 0);
      await expectToast(page, "Movido para a lixeira");
      await searchBox(page).fill("");

      await sidebarEntry(page, "Lixeira").click();
      await until("the note in Lixeira", async () => (await itemRow(page, note.name).count()) === 1);
      assertEqual(await itemList(page).getByRole("option").count(), 1, "items in Lixeira");
      await itemRow(page, note.name).click();
      await expectVisible(detailPane(page).getByRole("button", { name: "Restaurar" }), "the restore button");
      assertEqual(await detailPane(page).getByRole("button", { name: "Editar" }).count(), 0, "Editar offered in the trash");
      await captureQuiet(page, "items-trash-detail");
      await detailPane(page).getByRole("button", { name: "Restaurar" }).click();
      await until("Lixeira empty after the restore", async () => (await itemRow(page, note.name).count()) === 0);
      await expectToast(page, "Item restaurado");
      await sidebarEntry(page, "Todos os itens").click();
      await until("the note back in the list", async () => (await itemRow(page, note.name).count()) === 1);

      await itemRow(page, note.name).click();
      await expectVisible(detailPane(page).getByRole("heading", { name: note.name }), "the note again");
      await detailPane(page).getByRole("button", { name: "Mover para a lixeira" }).click();
      await until("the note in the trash", async () => (await hostCall(page, "vault_list")).items.some((i) => i.name === note.name && i.deleted));
      await sidebarEntry(page, "Lixeira").click();
      await until("the note in Lixeira again", async () => (await itemRow(page, note.name).count()) === 1);
      await itemRow(page, note.name).click();
      await detailPane(page).getByRole("button", { name: "Excluir de vez" }).click();
      const confirm = page.getByRole("dialog", { name: "Excluir de vez?" });
      await expectVisible(confirm, "the delete dialog");
      await expectVisible(confirm.getByText("O item é apagado permanentemente."), "the local vault's delete text");
      await captureScreen(page, "items-delete-dialog");
      await confirm.getByRole("button", { name: "Excluir", exact: true }).click();
      await confirm.waitFor({ state: "hidden" });
      await until("Lixeira empty", async () => (await itemList(page).getByRole("option").count()) === 0);
      await expectToast(page, "Item excluído");
      await captureQuiet(page, "items-trash-empty");

      // Gone from every list and from the native side.
      await sidebarEntry(page, "Todos os itens").click();
      await searchBox(page).fill("alarme");
      await until("no note in the search", async () => (await itemList(page).getByRole("option").count()) === 0);
      await searchBox(page).fill("");
      const listing = await hostCall(page, "vault_list");
      assert(!listing.items.some((i) => i.name === note.name), "the deleted note is still listed by the vault");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a password copied from the detail is on the clipboard and is cleared after the shortest delay the settings take",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario left no vault");
      // The settings take no less than 5 seconds.
      await hostCall(page, "settings_update", { input: { clipboardClearSeconds: 1 } });
      assertEqual((await hostCall(page, "app_status")).settings.clipboardClearSeconds, 5, "the shortest delay the settings keep");
      // The page reads the settings changed behind its back.
      await page.reload();
      await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");

      await findBySearch(page, totpLogin.name, "correio");
      const row = detailRow(page, "Senha");
      assert(((await row.textContent()) ?? "").includes(MASK), "the password shows before a copy");
      const copiedAt = Date.now();
      await row.getByRole("button", { name: "Copiar Senha" }).click();
      await until("the password on the clipboard", async () => (await clipboard(page)) === totpLogin.password);
      // Feminine like its label, with the delay the settings hold.
      await expectToast(page, "Senha copiada — some da área de transferência em 5 segundos");
      assert(((await row.textContent()) ?? "").includes(MASK), "the copy revealed the password");
      await until("the clipboard cleared", async () => !(await clipboard(page)), 15_000);
      const elapsed = Date.now() - copiedAt;
      assert(elapsed >= 4_000, `the clipboard was cleared after ${elapsed} ms, before the delay`);
      await searchBox(page).fill("");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
