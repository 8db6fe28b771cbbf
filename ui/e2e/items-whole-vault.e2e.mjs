// What a newcomer meets first in the items view: "Todos os itens" holding
// every item, filed or not, and the search reaching into folders; the tree's
// rows and counts; the page's own tooltips; a list of 2,000 imported items
// that stays clean for assistive technology after a scroll and a save; and
// every font the opened vault's first screen draws looked up while the
// unlock screen still waits for the password; and a tall window's list full
// to its bottom in the first frame that draws it.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  accessibilityViolations,
  assert,
  assertEqual,
  awaitPageReload,
  captureScreen,
  closeStory,
  expectVaultContent,
  expectVisible,
  hostCall,
  openLocalVault,
} from "./harness.mjs";
import {
  captureQuiet,
  chooseTreeNode,
  detailPane,
  editorForm,
  itemList,
  itemRow,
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
const password = "cavalo correto bateria grampo";
const filed = "Banco Horizonte";
const loose = "Correio Nuvem";
const folderName = "Finanças";

const rowCount = (page) => itemList(page).getByRole("option").count();
const tooltip = (page) => page.locator("#ts-tooltip:not([hidden])");

/** Moves the pointer onto the element and waits for the page's tooltip to show its text. */
async function hoverForTooltip(page, locator, text) {
  await locator.hover();
  await expectVisible(tooltip(page).filter({ hasText: text }), `the tooltip ${text}`);
  return tooltip(page).boundingBox();
}

function csvOf(count) {
  const rows = ["name,login_uri,login_username,login_password,notes"];
  for (let i = 0; i < count; i += 1)
    rows.push(`Conta ${String(i).padStart(4, "0")},https://site${i % 53}.exemplo.com.br/entrar,pessoa${i}@exemplo.com,senha-${i}-xyz,`);
  return `${rows.join("\n")}\n`;
}

// Runs in the page before its scripts: keeps the inline style of each word the
// page lays out to look its fonts up ahead (a hidden box, added and removed in
// one task, so only its mutation record sees it).
function recordWarmedFonts() {
  window.__warmedFonts = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof HTMLElement) || !("warmFonts" in node.dataset)) continue;
        for (const word of node.children) window.__warmedFonts.push(word.getAttribute("style"));
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

/**
 * "size weight family" of every visible text under the main frame, as the
 * engine computes them: an element's own text nodes, a field's value, and the
 * text a style sheet draws before or after an element (the avatars' initials).
 */
function mainScreenTextStyles(page) {
  return page.evaluate(() => {
    const styles = new Set();
    const add = (style) => {
      if (style.display !== "none") styles.add(`${style.fontSize} ${style.fontWeight} ${style.fontFamily}`);
    };
    for (const element of document.querySelectorAll("[data-screen='main'] *")) {
      const ownText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== "");
      if (ownText || element instanceof HTMLInputElement) add(getComputedStyle(element));
      for (const pseudo of ["::before", "::after"]) {
        const style = getComputedStyle(element, pseudo);
        if (!["none", "normal", '""'].includes(style.content)) add(style);
      }
    }
    return [...styles].sort();
  });
}

/** The same triple for each recorded word's inline style, computed on a word laid out with it. */
function warmedTextStyles(page) {
  return page.evaluate(() =>
    window.__warmedFonts.map((inline) => {
      const word = document.createElement("span");
      word.setAttribute("style", inline);
      word.textContent = "Aa";
      document.body.append(word);
      const style = getComputedStyle(word);
      const triple = `${style.fontSize} ${style.fontWeight} ${style.fontFamily}`;
      word.remove();
      return triple;
    }),
  );
}

// Runs in the page before its scripts: once the list first has rows, reports
// where they end in the first frame that lays it out. Its observer comes after
// the list's own, so it reports after the list has measured itself and drawn
// what the height calls for, before the frame is painted.
function recordListFirstFrame() {
  new MutationObserver((records, seen) => {
    const list = document.querySelector("[role='listbox'][aria-label='Itens']");
    if (!list?.querySelector("[role='option']")) return;
    seen.disconnect();
    const sizes = new ResizeObserver(() => {
      sizes.disconnect();
      const rows = [...list.querySelectorAll("[role='option']")];
      window.__listFirstFrame = {
        listBottom: list.getBoundingClientRect().bottom,
        rowsBottom: Math.max(...rows.map((row) => row.getBoundingClientRect().bottom)),
        rows: rows.length,
      };
    });
    sizes.observe(list);
  }).observe(document, { childList: true, subtree: true });
}

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "a login moved into a folder stays under Todos os itens, and the search finds it there",
    async ({ browser }) => {
      const page = await openLocalVault(browser, story, { password });
      const { problems } = story;

      for (const name of [filed, loose]) {
        await startNewItem(page, "Login", name);
        await saveItem(page, name);
      }
      await treeAction(page, tree(page).locator(".ts-tree-header").filter({ hasText: "Pessoal" }), "Nova pasta pessoal");
      const box = tree(page).getByPlaceholder("Nome da pasta");
      await expectVisible(box, "the new folder box");
      await box.fill(folderName);
      await box.press("Enter");
      await expectVisible(treeNode(page, folderName), "the folder in the tree");

      await itemRow(page, filed).click();
      await detailPane(page).getByRole("button", { name: "Editar" }).click();
      await editorForm(page).getByLabel("Pasta", { exact: true }).selectOption({ label: folderName });
      await saveItem(page, filed, "Item salvo");

      await sidebarEntry(page, "Todos os itens").click();
      await until("both logins under Todos os itens", async () => (await rowCount(page)) === 2);
      await searchBox(page).fill("horizonte");
      // The list takes the search a frame after the field shows it: until then it holds both logins.
      await until("the filed login alone found by the search", async () => {
        const rows = await itemList(page).getByRole("option").allTextContents();
        return rows.length === 1 && rows[0].includes(filed);
      });
      await searchBox(page).fill("");

      // A fresh start lands on every item too.
      await page.reload();
      await expectVaultContent(page);
      await until("both logins after a fresh start", async () => (await rowCount(page)) === 2);
      assertEqual(
        await page.getByRole("navigation", { name: "Principal" }).locator("[aria-current='page']").first().textContent(),
        "Todos os itens",
        "the sidebar entry marked current",
      );

      // Pessoal holds both, Sem pasta only the loose one.
      await chooseTreeNode(page, "Pessoal");
      await until("both logins under Pessoal", async () => (await rowCount(page)) === 2);
      await chooseTreeNode(page, "Sem pasta");
      await until("only the loose login under Sem pasta", async () => (await rowCount(page)) === 1);
      assert((await itemList(page).getByRole("option").first().textContent())?.includes(loose), "Sem pasta lists another login");

      // The folder is drawn beside Sem pasta, not under it.
      const noFolderLabel = await treeNode(page, "Sem pasta").locator(".ts-tree-label").boundingBox();
      const folderLabel = await treeNode(page, folderName).locator(".ts-tree-label").boundingBox();
      assertEqual(Math.round(folderLabel.x), Math.round(noFolderLabel.x), "the folder's label lines up with Sem pasta's");
      await captureQuiet(page, "items-whole-vault-tree");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "tooltips stay inside the window, leave on a press and under a dialog, and the lock button's goes with the lock",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario left no vault");
      const viewport = page.viewportSize();

      // The element with a title nearest the window's right edge.
      const rightmost = await page.evaluate(() => {
        let best = null;
        for (const el of document.querySelectorAll("[title]")) {
          const r = el.getBoundingClientRect();
          if (r.width === 0 || r.height === 0) continue;
          if (!best || r.right > best.right)
            best = { right: r.right, title: el.getAttribute("title"), x: r.left + r.width / 2, y: r.top + r.height / 2 };
        }
        return best;
      });
      assert(rightmost, "no element with a tooltip on the items view");
      await page.mouse.move(rightmost.x, rightmost.y);
      await expectVisible(tooltip(page), `the tooltip ${rightmost.title}`);
      const box = await tooltip(page).boundingBox();
      assert(
        box.x >= 0 && box.x + box.width <= viewport.width && box.y >= 0 && box.y + box.height <= viewport.height,
        `the tooltip ${rightmost.title} leaves the window: ${JSON.stringify(box)}`,
      );
      await page.mouse.move(viewport.width / 2, viewport.height / 2);
      await tooltip(page).waitFor({ state: "hidden" });

      // The folder's delete button opens a dialog; its tooltip does not stay over it.
      const folderRow = tree(page)
        .locator(".ts-tree-row")
        .filter({ has: page.locator(".ts-tree-label", { hasText: new RegExp(`^${folderName}$`) }) });
      await folderRow.hover();
      const remove = folderRow.getByRole("button", { name: "Excluir", exact: true });
      await hoverForTooltip(page, remove, "Excluir");
      await remove.click();
      const dialog = page.getByRole("dialog", { name: `Excluir a pasta “${folderName}”?` });
      await expectVisible(dialog, "the delete-folder dialog");
      await tooltip(page).waitFor({ state: "hidden" });
      await dialog.getByRole("button", { name: "Cancelar" }).click();
      await dialog.waitFor({ state: "hidden" });

      // A long search keeps its chip's × on the label's line.
      await searchBox(page).fill("uma busca longa o bastante para não caber na largura da lista");
      const chip = page.getByRole("button", { name: /^Remover filtro “uma busca/ });
      await expectVisible(chip, "the search chip");
      const [chipBox, crossBox] = [await chip.boundingBox(), await chip.locator("svg").boundingBox()];
      assert(
        crossBox.y >= chipBox.y && crossBox.y + crossBox.height <= chipBox.y + chipBox.height,
        `the chip's × leaves its line: ${JSON.stringify({ chipBox, crossBox })}`,
      );
      assert(crossBox.x + crossBox.width <= chipBox.x + chipBox.width, "the chip's × lies outside the chip");
      await searchBox(page).fill("");

      // The lock button's tooltip does not follow onto the unlock screen.
      await hoverForTooltip(page, page.getByRole("button", { name: "Bloquear", exact: true }), "Bloquear");
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
      assertEqual(await tooltip(page).count(), 0, "tooltips on the unlock screen");
      await captureScreen(page, "items-unlock-after-lock");
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVaultContent(page);
      assertEqual(problems, [], "console");
    },
  ],
  [
    "2,000 imported items: the tree and the list stay clean for assistive technology after a scroll and a save",
    async () => {
      const { page, problems } = story;
      assert(page, "the first scenario left no vault");
      const dir = mkdtempSync(join(tmpdir(), "tessary-e2e-import-"));
      try {
        const path = join(dir, "itens.csv");
        writeFileSync(path, csvOf(2000));
        assertEqual(await hostCall(page, "import_vault", { input: { path } }), 2000, "items imported");
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
      await hostCall(page, "test_emit", { event: "vault-changed", payload: null });
      await sidebarEntry(page, "Todos os itens").click();
      await expectVisible(page.getByText("2002 itens", { exact: true }), "the count of 2,002 items");

      // A row chosen near the top, then the list scrolled far past it.
      await itemRow(page, "Conta 0001").click();
      await expectVisible(detailPane(page).getByRole("heading", { name: "Conta 0001", exact: true }), "the detail of Conta 0001");
      const scrollTo = (top) =>
        itemList(page).evaluate((el, t) => {
          el.scrollTop = t;
          el.dispatchEvent(new Event("scroll"));
        }, top);
      await scrollTo(1500 * 52);
      await expectVisible(itemRow(page, "Conta 1500"), "the rows further down");
      assertEqual(await itemList(page).getAttribute("aria-activedescendant"), null, "the active row named while it is not drawn");
      await captureQuiet(page, "items-2000-scrolled");

      // A save that renames the chosen item to the end of the list.
      await scrollTo(0);
      await itemRow(page, "Conta 0001").click();
      await detailPane(page).getByRole("button", { name: "Editar" }).click();
      await editorForm(page).getByPlaceholder("Nome do item").fill("Zeta renomeada");
      await saveItem(page, "Zeta renomeada", "Item salvo");
      const active = await itemList(page).getAttribute("aria-activedescendant");
      assert(active === null || (await page.locator(`[id="${active}"]`).count()) === 1, `the list names ${active}, which is not drawn`);
      await captureQuiet(page, "items-2000-after-save");
      await scrollTo(700 * 52);
      await expectVisible(itemRow(page, "Conta 0700"), "the rows in the middle");
      assertEqual(await accessibilityViolations(page), [], "accessibility after the scroll");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "the unlock screen looks up every font the opened vault's first screen draws before the password is sent",
    async () => {
      const { page, context, problems } = story;
      assert(page, "the first scenario left no vault");
      await context.addInitScript(recordWarmedFonts);
      // The lock loads the page afresh, as a fresh start does.
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen after a fresh start");
      await until("the fonts looked up on the unlock screen", () => page.evaluate(() => window.__warmedFonts.length > 0));
      assertEqual(await page.locator("[data-warm-fonts]").count(), 0, "hidden words left in the page");

      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVisible(page.getByText("2002 itens", { exact: true }), "the opened vault's 2,002 items");
      await expectVisible(itemList(page).getByRole("option").first(), "the first rows");
      const warmed = new Set(await warmedTextStyles(page));
      const drawn = await mainScreenTextStyles(page);
      assert(drawn.length > 3, `the main screen's text styles: ${drawn.join("; ")}`);
      assertEqual(
        drawn.filter((style) => !warmed.has(style)),
        [],
        "styles the first screen draws that were not looked up ahead",
      );
      assertEqual(problems, [], "console");
    },
  ],
  [
    "in a window taller than the list first assumes, the first frame of the opened vault has rows down to the list's bottom",
    async () => {
      const { page, context, problems } = story;
      assert(page, "the first scenario left no vault");
      const size = page.viewportSize();
      await page.setViewportSize({ width: size.width, height: 1600 });
      await context.addInitScript(recordListFirstFrame);
      // The lock loads the page afresh, as a fresh start does.
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVisible(page.getByText("2002 itens", { exact: true }), "the opened vault's 2,002 items");
      await until("the list's first frame", () => page.evaluate(() => window.__listFirstFrame !== undefined));
      const frame = await page.evaluate(() => window.__listFirstFrame);
      assert(frame.listBottom > 1200, `the list ends at ${frame.listBottom}px in a window 1600px tall`);
      assert(
        frame.rowsBottom >= frame.listBottom,
        `the first frame's ${frame.rows} rows end at ${frame.rowsBottom}px, the list at ${frame.listBottom}px`,
      );
      await page.setViewportSize(size);
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await closeStory(story);
}
