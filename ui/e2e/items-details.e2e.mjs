// Small things of the items view a careful user trips over, at 1360×860 and
// at 1280×720: the identity editor labels the person's first name apart from
// the item's name; a card's expiry month asks for its year; Tab goes from the
// tree to the list and on to the detail without stopping on a column handle,
// which Alt+Shift with the arrows resizes instead; a trashed item's name
// keeps its width beside "Restaurar" and "Excluir de vez"; the global
// shortcut's search comes with the last search selected; the theme button's
// first press changes the colours shown.
import { assert, assertEqual, closeStory, expectVisible, hostCall, openLocalVault, screenshot, until } from "./harness.mjs";
import { detailPane, expectRow, itemRow, saveItem, searchBox, sidebarEntry, startNewItem } from "./items-support.mjs";

const story = {};
const sizes = [
  { width: 1360, height: 860 },
  { width: 1280, height: 720 },
];

/** Runs `check` at each size, naming the size in what it answers; answers every fault. */
async function atEachSize(page, check) {
  const faults = [];
  for (const size of sizes) {
    await page.setViewportSize(size);
    for (const fault of await check(`${size.width}×${size.height}`)) faults.push(`at ${size.width}×${size.height}: ${fault}`);
  }
  return faults;
}

/** What the focus stands on: a handle, the list, inside the detail, or another control's name. */
const focusedPart = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "nothing";
    if (el.getAttribute("role") === "separator") return "handle";
    if (el.closest(".ts-detail")) return "detail";
    if (el.getAttribute("role") === "listbox") return "list";
    if (el.closest(".ts-folder-tree")) return "tree";
    return el.getAttribute("aria-label") || el.textContent?.trim().slice(0, 30) || el.tagName;
  });

/** Tabs from where the focus is until it reaches `goal`; answers the parts it stopped on. */
async function tabUntil(page, goal) {
  const stops = [];
  for (let step = 0; step < 30; step += 1) {
    await page.keyboard.press("Tab");
    const part = await focusedPart(page);
    stops.push(part);
    if (part === goal) return stops;
  }
  throw new Error(`Tab never reached the ${goal}: ${stops.join(", ")}`);
}

/** A new host on a local vault, the last scenario's closed first. */
async function freshVault(browser) {
  await closeStory(story);
  return openLocalVault(browser, story);
}

export const scenarios = [
  [
    "the identity editor names the person's first name apart from the item's name, and the detail shows it so",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const faults = await atEachSize(page, async (size) => {
        const found = [];
        const form = await startNewItem(page, "Identidade", `Pessoa ${size}`);
        const person = form.getByRole("region", { name: "Identidade" });
        await expectVisible(person.getByLabel("Primeiro nome", { exact: true }), "the person's first name");
        const named = await form.getByLabel("Nome", { exact: true }).count();
        if (named !== 1) found.push(`${named} fields are labelled "Nome"`);
        await person.getByLabel("Primeiro nome", { exact: true }).fill("Ana");
        await saveItem(page, `Pessoa ${size}`);
        await expectRow(page, "Primeiro nome", "Ana");
        return found;
      });
      assertEqual(faults, [], "the identity's labels");
    },
  ],
  [
    "a card with an expiry month and no year is refused until its year is given, then shows its whole expiry",
    async ({ browser }) => {
      const page = await freshVault(browser);
      await atEachSize(page, async (size) => {
        const name = `Cartão ${size}`;
        const form = await startNewItem(page, "Cartão", name);
        await form.getByLabel("Mês de validade", { exact: true }).fill("08");
        await form.getByRole("button", { name: "Salvar" }).click();
        await expectVisible(form.getByText("Informe o ano de validade", { exact: true }), "the refusal of a month alone");
        assertEqual(await itemRow(page, name).count(), 0, "a card saved with a month alone");
        await form.getByLabel("Ano de validade", { exact: true }).fill("2030");
        await saveItem(page, name);
        await expectRow(page, "Validade", "08/2030");
        return [];
      });
    },
  ],
  [
    "Tab goes from the tree to the list and on to the detail without stopping on a column handle; Alt+Shift with the arrows resizes the column",
    async ({ browser }) => {
      const page = await freshVault(browser);
      await startNewItem(page, "Nota segura", "Uma nota");
      await saveItem(page, "Uma nota");
      const faults = await atEachSize(page, async () => {
        const found = [];
        await page.getByLabel("Filtrar pastas e coleções").focus();
        const toList = await tabUntil(page, "list");
        const toDetail = await tabUntil(page, "detail");
        for (const [leg, stops] of [
          ["tree to list", toList],
          ["list to detail", toDetail],
        ]) {
          if (stops.includes("handle")) found.push(`Tab from the ${leg} stops on a handle: ${stops.join(", ")}`);
        }
        // With the focus in the list, the shortcut its handle names widens and narrows it.
        const list = page.getByRole("listbox", { name: "Itens" });
        const handle = page.getByRole("separator", { name: /^Largura da lista de itens/ });
        const said = `${await handle.getAttribute("aria-label")} ${await handle.getAttribute("title")}`;
        if (!said.includes("Alt+Shift+←") || !said.includes("Alt+Shift+→")) found.push(`the handle does not name its shortcut: ${said}`);
        await list.focus();
        const before = Number(await handle.getAttribute("aria-valuenow"));
        await page.keyboard.press("Alt+Shift+ArrowRight");
        await until("the list widened", async () => Number(await handle.getAttribute("aria-valuenow")) === before + 16);
        await page.keyboard.press("Alt+Shift+ArrowLeft");
        await until("the list narrowed back", async () => Number(await handle.getAttribute("aria-valuenow")) === before);
        return found;
      });
      assertEqual(faults, [], "Tab stops on handles");
    },
  ],
  [
    "a trashed item's name keeps to at most two lines beside Restaurar and Excluir de vez",
    async ({ browser }) => {
      const page = await freshVault(browser);
      const name = "Conta corrente do Banco Horizonte";
      await startNewItem(page, "Nota segura", name);
      await saveItem(page, name);
      await detailPane(page).getByRole("button", { name: "Mover para a lixeira" }).click();
      await until("the note out of the list", async () => (await itemRow(page, name).count()) === 0);
      await sidebarEntry(page, "Lixeira").click();
      await itemRow(page, name).click();
      await expectVisible(detailPane(page).getByRole("button", { name: "Restaurar" }), "the trashed item's detail");
      const faults = await atEachSize(page, async (size) => {
        const heading = detailPane(page).getByRole("heading", { name, exact: true });
        // The line boxes of its text, counted by their tops.
        const lines = await heading.evaluate((h) => {
          const range = document.createRange();
          range.selectNodeContents(h);
          return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
        });
        await screenshot(page, `items-trash-detail-${size}`);
        const found = lines > 2 ? [`the name runs over ${lines} lines`] : [];
        for (const label of ["Restaurar", "Excluir de vez"]) {
          const box = await detailPane(page).getByRole("button", { name: label }).boundingBox();
          const pane = await detailPane(page).boundingBox();
          if (!box || box.x + box.width > pane.x + pane.width + 0.5) found.push(`"${label}" lies outside the pane`);
        }
        return found;
      });
      assertEqual(faults, [], "the trashed item's header");
    },
  ],
  [
    "the global shortcut's search comes with the last search selected, so typing replaces it",
    async ({ browser }) => {
      const page = await freshVault(browser);
      await atEachSize(page, async (size) => {
        await searchBox(page).fill(`banco ${size}`);
        await sidebarEntry(page, "Configurações").click();
        await expectVisible(page.getByRole("tablist", { name: "Configurações" }), "the settings");
        await hostCall(page, "test_emit", { event: "focus-search", payload: null });
        await until("the search focused", () => searchBox(page).evaluate((box) => box === document.activeElement));
        await page.keyboard.type("cartão");
        assertEqual(await searchBox(page).inputValue(), "cartão", "the search after typing");
        await searchBox(page).fill("");
        return [];
      });
    },
  ],
  [
    "on a light desktop the theme button's first press from Sistema shows the dark colours, and the next the light ones",
    async ({ browser }) => {
      const page = await freshVault(browser);
      await page.emulateMedia({ colorScheme: "light" });
      await atEachSize(page, async () => {
        const dark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
        assert(!(await dark()), "the system's light theme is not shown");
        await page.getByRole("button", { name: /^Tema: Sistema\./ }).click();
        await until("the dark colours after the first press", dark);
        await page.getByRole("button", { name: /^Tema: Escuro\./ }).click();
        await until("the light colours after the second press", async () => !(await dark()));
        // Back on the system's theme for the next size.
        await expectVisible(page.getByRole("button", { name: /^Tema: Sistema\./ }), "the theme back on Sistema");
        return [];
      });
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
