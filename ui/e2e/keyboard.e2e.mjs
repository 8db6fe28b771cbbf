// The vault by the keyboard alone, as a user without a pointer meets it:
// unlock, find a login, copy its password, open its editor and leave it
// through the unsaved-changes question, search for nothing, lock and come
// back; and the folder tree's arrow keys. No click, no hover: only keys, and
// waits on what the page shows.
import {
  assert,
  assertEqual,
  awaitPageReload,
  captureScreen,
  clipboard,
  closeStory,
  expectVisible,
  hostCall,
  hostCallEndingPage,
  openLocalVault,
  until,
} from "./harness.mjs";
import { detailPane, itemList, itemRow, searchBox } from "./items-support.mjs";

const story = { host: null, context: null, page: null, problems: [] };
const password = "cavalo correto bateria grampo";
const bank = { name: "Banco Horizonte", user: "ana.souza", password: "Gx7!pQ2#vLm9$wRt" };
const mail = { name: "Correio Nuvem", user: "ana@nuvem.exemplo", password: "lua-cheia-sobre-o-rio-7" };

// Tab reaches the list and the detail's actions within this many presses.
const fewPresses = 12;

const login = ({ name, user, password: secret }) => ({
  Type: 1,
  Name: name,
  Notes: null,
  Favorite: false,
  Reprompt: 0,
  Login: { Username: user, Password: secret, Totp: null, Uris: [] },
  Fields: [],
  PasswordHistory: [],
});

/** What holds the focus: its id, role and accessible name as the page gives them. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return {
      id: el?.id ?? "",
      role: el?.getAttribute("role") ?? el?.tagName.toLowerCase() ?? "",
      name: el?.getAttribute("aria-label") ?? el?.textContent?.trim() ?? "",
      sidebar: !!el?.closest("aside"),
    };
  });

async function expectFocus(page, what, check) {
  await until(what, async () => check(await focused(page)));
}

/** Presses `key` until `check` holds for the focused element; answers the presses. */
async function pressUntil(page, key, what, check) {
  for (let presses = 1; presses <= fewPresses; presses += 1) {
    await page.keyboard.press(key);
    if (check(await focused(page))) return presses;
  }
  throw new Error(`${what}: not reached in ${fewPresses} presses of ${key}`);
}

const isSearch = (f) => f.id === "vault-search";

async function unlockByKeyboard(page) {
  await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
  await expectFocus(page, "the caret in the master password", (f) => f.role === "input");
  await page.keyboard.type(password);
  await page.keyboard.press("Enter");
  await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");
  await expectFocus(page, "the caret in the search after the unlock", isSearch);
}

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "from unlock to a copied password and back, by the keyboard alone",
    async ({ browser }) => {
      const page = await openLocalVault(browser, story, { password });
      const { problems } = story;
      for (const item of [bank, mail])
        await hostCall(page, "vault_save", { id: null, input: { data: login(item), folderId: null, relocate: false } });
      await hostCallEndingPage(page, "vault_lock");
      await unlockByKeyboard(page);

      // The sidebar is two stops: the rows under the navigation, then the navigation on its current entry.
      await page.keyboard.press("Shift+Tab");
      await expectFocus(page, "the rows under the navigation", (f) => f.sidebar && f.name === "Recolher menu");
      await page.keyboard.press("Shift+Tab");
      await expectFocus(page, "the current sidebar entry", (f) => f.sidebar && f.name === "Todos os itens");
      await captureScreen(page, "keyboard-sidebar");
      await page.keyboard.press("ArrowDown");
      await expectFocus(page, "the next entry on ArrowDown", (f) => f.name === "Favoritos");
      await page.keyboard.press("End");
      await expectFocus(page, "the last entry on End", (f) => f.name === "Ajuda");
      await page.keyboard.press("Home");
      await expectFocus(page, "the first entry on Home", (f) => f.name === "Todos os itens");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      await expectFocus(page, "the search after two Tabs out of the sidebar", isSearch);

      // Search, Tab to the list, pick the row, Tab to the password's copy button.
      await page.keyboard.type("horizonte");
      await until("the search to narrow the list", async () => (await itemList(page).getByRole("option").count()) === 1);
      const toList = await pressUntil(page, "Tab", "the item list", (f) => f.role === "listbox");
      console.log(`     Tab presses from the search to the list: ${toList}`);
      await page.keyboard.press("ArrowDown");
      await expectVisible(detailPane(page).getByRole("heading", { name: bank.name, exact: true }), "the detail of the row picked by ArrowDown");
      await pressUntil(page, "Tab", "the password's copy button", (f) => f.name === "Copiar Senha");
      await page.keyboard.press("Enter");
      await until("the password on the clipboard", async () => (await clipboard(page)) === bank.password);

      // The editor: Escape with a change asks; Voltar keeps the change, Fechar mesmo assim drops it.
      await pressUntil(page, "Shift+Tab", "the edit button", (f) => f.name === "Editar");
      await page.keyboard.press("Enter");
      const name = page.getByLabel("Nome", { exact: true });
      await expectFocus(page, "the caret in the name", (f) => f.role === "input");
      await page.keyboard.press("End");
      await page.keyboard.type(" 2");
      await page.keyboard.press("Escape");
      const question = page.getByRole("dialog", { name: "Fechar sem guardar?" });
      await expectVisible(question, "the unsaved-changes question");
      await expectFocus(page, "Voltar focused in the question", (f) => f.name === "Voltar");
      await captureScreen(page, "keyboard-unsaved-question");
      await page.keyboard.press("Enter");
      await question.waitFor({ state: "hidden" });
      assertEqual(await name.inputValue(), `${bank.name} 2`, "the name typed, after Voltar");
      await page.keyboard.press("Escape");
      await expectVisible(question, "the question again");
      await pressUntil(page, "Tab", "the button that drops the change", (f) => f.name === "Fechar mesmo assim");
      await page.keyboard.press("Enter");
      await expectVisible(detailPane(page).getByRole("heading", { name: bank.name, exact: true }), "the unchanged detail after leaving the editor");
      await expectFocus(page, "the list focused after the editor", (f) => f.role === "listbox");
      assert(!(await name.isVisible()), "the editor stayed open");

      // Ctrl+F from the list; a search that finds nothing shows no detail beside its empty list.
      await page.keyboard.press("Control+f");
      await expectFocus(page, "the search on Ctrl+F", isSearch);
      await page.keyboard.press("Control+a");
      await page.keyboard.type("nada-com-isto");
      await expectVisible(page.getByText("0 itens", { exact: true }), "the empty count");
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the empty detail pane");
      assertEqual(await detailPane(page).count(), 0, "a detail beside the empty list");
      await page.keyboard.press("Control+a");
      await page.keyboard.press("Backspace");
      await expectVisible(itemRow(page, mail.name), "the whole list again");
      await expectVisible(detailPane(page).getByRole("heading", { name: bank.name, exact: true }), "the selection shown again with the list");

      // Back: Shift+Tab to the sidebar's lower rows, End to the lock, Enter; and in again.
      await page.keyboard.press("Shift+Tab");
      await expectFocus(page, "the sidebar", (f) => f.sidebar);
      await page.keyboard.press("End");
      await expectFocus(page, "the lock button", (f) => f.name === "Bloquear");
      // The lock loads the page afresh.
      await awaitPageReload(page, () => page.keyboard.press("Enter"));
      await unlockByKeyboard(page);
      assertEqual(await searchBox(page).inputValue(), "", "the search after the new unlock");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "the tree's arrow keys pass over a row's actions while the row is not in use, where they are hidden",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario left no vault");
      await pressUntil(page, "Tab", "the tree's stop", (f) => f.name === "Recolher Pessoal");
      // Through Pessoal's row and its one action to Sem pasta, where that action hides again.
      await page.keyboard.press("ArrowDown");
      await expectFocus(page, "Pessoal", (f) => f.name.startsWith("Pessoal"));
      await page.keyboard.press("ArrowDown");
      await expectFocus(page, "Pessoal's action", (f) => f.name === "Nova pasta pessoal");
      await page.keyboard.press("ArrowDown");
      await expectFocus(page, "Sem pasta", (f) => f.name.startsWith("Sem pasta"));
      await page.keyboard.press("ArrowUp");
      await expectFocus(page, "Pessoal again, past its hidden action", (f) => f.name.startsWith("Pessoal"));
      await page.keyboard.press("ArrowDown");
      await expectFocus(page, "Pessoal's action, shown again with its row in use", (f) => f.name === "Nova pasta pessoal");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
