// An item moved into an organization's collection: an account vault opened
// against the account-server double, the organization and its collection made
// through the folder tree's own controls, a personal login moved into the
// collection through the editor's placement, and the tree's lists checked.
import { assert, assertEqual, captureScreen, expectVisible, hostCall, judgedSizes, openPage, startHost } from "./harness.mjs";
import {
  captureQuiet,
  chooseTreeNode,
  clickTreeRowCentre,
  detailPane,
  editorForm,
  expectRow,
  expectToast,
  findBySearch,
  itemList,
  saveItem,
  searchBox,
  sidebarEntry,
  startNewItem,
  tree,
  treeAction,
  treeNode,
  until,
} from "./items-support.mjs";

const email = "bia@exemplo.com";
const password = "cavalo correto bateria grampo";
const tokenPath = "/identity/connect/token";
const emptySync = { Profile: { Organizations: [] }, Folders: [], Collections: [], Ciphers: [], Policies: [] };
const orgId = "0c9a3f2e-6b1d-4e8a-9f70-1a2b3c4d5e6f";
const collectionId = "7e1d2c3b-4a59-4687-9b0a-fedcba987654";

const story = { host: null, context: null };

const reply = (page, method, path, status, body, once = false) => hostCall(page, "test_account_reply", { method, path, status, body, once });

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "in an account vault an organization and a collection are made in the tree, and a login moved into the collection is listed there",
    async ({ browser }) => {
      story.host = await startHost({ accountDouble: true });
      const { context, page, problems } = await openPage(browser, story.host);
      story.context = context;
      await page.goto(story.host.url);

      // The account vault, signed in as account-vault.e2e.mjs does it, without the workspace choice and the code.
      await page.getByRole("button", { name: "Começar" }).click();
      await expectVisible(page.getByRole("heading", { name: "Onde guardar o cofre" }), "storage step");
      await page.getByRole("button", { name: "Continuar" }).click();
      await expectVisible(page.getByRole("heading", { name: "Sincronizar com a Conta Tessary?" }), "vault step");
      await page.getByRole("button", { name: "Sincronizar" }).click();
      const keys = await hostCall(page, "test_account_keys", { email, password, iterations: 100000 });
      await reply(page, "POST", "/api/accounts/prelogin", 200, { Kdf: 0, KdfIterations: 100000 });
      await reply(page, "GET", "/api/sync", 200, emptySync);
      await reply(page, "POST", tokenPath, 200, {
        access_token: "at-1",
        expires_in: 3600,
        refresh_token: "rt-1",
        tenant_slug: "acme",
        ...keys,
      });
      await page.getByLabel("E-mail", { exact: true }).fill(email);
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Entrar", exact: true }).click();
      await expectVisible(page.getByRole("button", { name: "Criar cofre sincronizado" }), "the pending-account panel");
      await page.getByRole("button", { name: "Criar cofre sincronizado" }).click();
      await expectVisible(page.getByRole("heading", { name: "Últimos ajustes" }), "preferences step");
      await page.getByLabel("Atalho para abrir o Tessary").selectOption({ label: "Desligado" });
      await page.getByRole("button", { name: "Concluir" }).click();
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the vault's content area");

      // The server keeps no organization list of its own here: the syncs that
      // follow each change are refused, so what this computer made stays as made.
      await reply(page, "GET", "/api/sync", 503, { message: "indisponível" });
      await reply(page, "POST", "/api/organizations", 200, { Id: orgId, Name: "Acme" });
      await reply(page, "POST", `/api/organizations/${orgId}/collections`, 200, { Id: collectionId, OrganizationId: orgId });

      await tree(page).getByRole("button", { name: "Nova organização" }).click();
      const orgBox = tree(page).getByPlaceholder("Nome da organização");
      await expectVisible(orgBox, "the new organization box");
      await orgBox.fill("Acme");
      await captureQuiet(page, "items-tree-new-organization");
      await orgBox.press("Enter");
      await expectVisible(tree(page).getByText("Nenhuma coleção — use + ao lado do nome da organização"), "the empty organization");
      await expectToast(page, "Organização criada — você é o Owner");
      const sent = await hostCall(page, "test_account_requests", { method: "POST", path: "/api/organizations" });
      assertEqual(sent.length, 1, "organization requests");
      assertEqual(sent[0].body?.name, "Acme", "the organization's name as sent");

      await treeAction(page, tree(page).locator(".ts-tree-header").filter({ hasText: "Acme" }), "Nova coleção");
      const collectionBox = tree(page).getByPlaceholder("Nome da coleção");
      await expectVisible(collectionBox, "the new collection box");
      await collectionBox.fill("Contratos");
      await collectionBox.press("Enter");
      await expectVisible(treeNode(page, "Contratos"), "the collection in the tree");
      await expectToast(page, "Coleção criada");
      await captureQuiet(page, "items-tree-organization");

      // The collection's row, nested in the organization, with all four of an
      // owner's actions: pointed at, they cover neither its name nor its
      // centre, where the first click selects it, at both judged sizes.
      for (const size of judgedSizes) {
        await page.setViewportSize(size);
        await chooseTreeNode(page, "Sem pasta");
        await clickTreeRowCentre(page, "Contratos", "Excluir coleção");
        assertEqual(await page.getByRole("dialog").count(), 0, `a dialog opened by the click at the centre of Contratos at ${size.width}`);
        assertEqual(
          await tree(page).locator(".ts-tree-editor").count(),
          0,
          `an editor opened by the click at the centre of Contratos at ${size.width}`,
        );
        await captureScreen(page, `items-tree-collection-pointed-${size.width}`);
      }
      await page.setViewportSize({ width: 1360, height: 860 });

      // A personal login, then moved into the collection through the editor.
      await chooseTreeNode(page, "Sem pasta");
      let form = await startNewItem(page, "Login", "Portal Fiscal");
      await form.getByLabel("Usuário", { exact: true }).fill("bia.fiscal");
      await form.getByLabel("Senha", { exact: true }).fill("Rk8#zW2!mQ5@tLp0");
      await saveItem(page, "Portal Fiscal");
      // From the whole vault, whose list still shows the login once it moved into the collection.
      await sidebarEntry(page, "Todos os itens").click();
      await findBySearch(page, "Portal Fiscal", "portal");
      await detailPane(page).getByRole("button", { name: "Editar" }).click();
      form = editorForm(page);
      await form.getByLabel("Organização", { exact: true }).selectOption({ label: "Acme" });
      await form.getByLabel("Coleção", { exact: true }).selectOption({ label: "Contratos" });
      await captureScreen(page, "items-editor-placement-collection");
      await saveItem(page, "Portal Fiscal", "Item salvo");
      await expectVisible(detailPane(page).getByText(/Login · Contratos · atualizado em/), "the collection in the detail's subtitle");
      await expectRow(page, "Usuário", "bia.fiscal");
      await searchBox(page).fill("");

      await chooseTreeNode(page, "Contratos");
      await until("the login listed under Contratos", async () =>
        (await itemList(page).getByRole("option").allTextContents()).some((t) => t.includes("Portal Fiscal")),
      );
      assertEqual(await itemList(page).getByRole("option").count(), 1, "items in Contratos");
      await captureQuiet(page, "items-tree-collection-selected");
      await chooseTreeNode(page, "Sem pasta");
      await until("Sem pasta without the login", async () => (await itemList(page).getByRole("option").count()) === 0);
      const stored = (await hostCall(page, "vault_list")).items.find((i) => i.name === "Portal Fiscal");
      assert(stored, "the login is not listed by the vault");
      assertEqual([stored.organizationId, stored.collectionIds], [orgId, [collectionId]], "the login's placement");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.context?.close();
  await story.host?.stop();
  Object.assign(story, { host: null, context: null });
}
