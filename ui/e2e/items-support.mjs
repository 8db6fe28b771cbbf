// Steps the item scenarios share: the editor reached through "Novo item",
// the search box, the detail pane and its masked rows, as a user meets them.
import { assert, assertEqual, captureScreen, expectToldInToast, expectVisible, toastsGone, until } from "./harness.mjs";

export { until };

export const MASK = "••••••••••••";

export const searchBox = (page) => page.getByRole("searchbox", { name: "Buscar itens, pastas e coleções" });
export const itemList = (page) => page.getByRole("listbox", { name: "Itens" });
export const itemRow = (page, name) => itemList(page).getByRole("option").filter({ hasText: name });
export const detailPane = (page) => page.locator(".ts-detail");
export const editorForm = (page) => page.locator("form").filter({ has: page.getByRole("button", { name: "Salvar" }) });

/** Checks the user was told this text in a toast; call it after waiting for the state the action leads to. */
export async function expectToast(page, text) {
  await expectToldInToast(page, text);
}

/** Opens the editor for a new item of the type with that label and types its name. */
export async function startNewItem(page, typeLabel, name) {
  await page.getByRole("button", { name: "Novo item" }).click();
  await expectVisible(page.getByRole("heading", { name: "Novo item" }), "the new item editor");
  const form = editorForm(page);
  await form.getByLabel("Tipo", { exact: true }).selectOption({ label: typeLabel });
  await form.getByPlaceholder("Nome do item").fill(name);
  return form;
}

/** Saves the editor, waits until it closed on the detail of the saved item, and checks the toast said so. */
export async function saveItem(page, name, toast = "Item criado") {
  await editorForm(page).getByRole("button", { name: "Salvar" }).click();
  await page.locator("form.ts-editor").waitFor({ state: "detached" });
  await expectVisible(detailPane(page).getByRole("heading", { name, exact: true }), `the detail of ${name}`);
  await expectToast(page, toast);
}

/** Types a name in the search box, checks the list narrows to that one item, and opens it. */
export async function findBySearch(page, name, term = name) {
  await searchBox(page).fill(term);
  const options = itemList(page).getByRole("option");
  // The list takes the search a frame after the field shows it: until then it is the last search's.
  await until(
    `the search for ${term} to narrow the list to ${name}`,
    async () => (await options.count()) === 1 && ((await options.first().textContent()) ?? "").includes(name),
  );
  await options.first().click();
  await expectVisible(detailPane(page).getByRole("heading", { name, exact: true }), `the detail of ${name}`);
}

/** A row of the detail pane (a group named by its label). */
export const detailRow = (page, label) => detailPane(page).getByRole("group", { name: label, exact: true });

/** Checks a plain row's value. */
export async function expectRow(page, label, value) {
  const row = detailRow(page, label);
  await expectVisible(row, `the row ${label}`);
  const text = (await row.textContent()) ?? "";
  assert(text.includes(value), `the row ${label} shows ${text}, not ${value}`);
}

/** Checks a secret row shows the bullets, then reveals it, checks the value and hides it again. */
export async function expectSecretRow(page, label, value) {
  const row = detailRow(page, label);
  await expectVisible(row, `the secret row ${label}`);
  const masked = (await row.textContent()) ?? "";
  assert(masked.includes(MASK) && !masked.includes(value), `the row ${label} is not masked: ${masked}`);
  await row.getByRole("button", { name: "Mostrar" }).click();
  await expectVisible(row.getByRole("button", { name: "Ocultar" }), `the hide button of ${label}`);
  const shown = (await row.textContent()) ?? "";
  assert(shown.includes(value) && !shown.includes(MASK), `the revealed row ${label} shows ${shown}`);
  await row.getByRole("button", { name: "Ocultar" }).click();
  await expectVisible(row.getByRole("button", { name: "Mostrar" }), `the show button of ${label}`);
  assertEqual(((await row.textContent()) ?? "").includes(MASK), true, `the row ${label} masked again`);
}

/** The row's actions show while the pointer is over it, as for a user. */
export async function treeAction(page, row, label) {
  await row.hover();
  await row.getByRole("button", { name: label, exact: true }).click();
}
export const sidebarEntry = (page, label) =>
  page.getByRole("navigation", { name: "Principal" }).getByRole("button", { name: label, exact: false }).first();
export const tree = (page) => page.getByRole("region", { name: "Pastas e coleções" });
export const treeNode = (page, label) =>
  tree(page)
    .locator(".ts-tree-main")
    .filter({ has: page.locator(".ts-tree-label", { hasText: new RegExp(`^${label}$`) }) });

/** Chooses a tree row by its name, where a user aims: once pointed at, a row's actions lie over its right end. */
export const chooseTreeNode = (page, label) => treeNode(page, label).locator(".ts-tree-label").click();

/**
 * Points at the centre of a tree row's button, where a careless user aims, and
 * clicks there once its actions are drawn: the actions leave the name and the
 * centre clear, and that first click selects the row. `action` is one of the
 * row's actions, to know they are drawn.
 */
export async function clickTreeRowCentre(page, label, action) {
  const node = treeNode(page, label);
  await expectVisible(node, `the row ${label}`);
  await page.mouse.move(0, 0);
  const box = await node.boundingBox();
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(centre.x, centre.y);
  const actions = node.locator("xpath=..").locator(".ts-tree-actions");
  await expectVisible(actions.getByRole("button", { name: action, exact: true }), `the actions of ${label}`);
  const drawn = await actions.evaluate((el) => {
    const buttons = [...el.querySelectorAll("button")].map((b) => b.getBoundingClientRect());
    return { left: Math.min(...buttons.map((b) => b.left)), top: Math.min(...buttons.map((b) => b.top)) };
  });
  const name = await node.locator(".ts-tree-label").boundingBox();
  assert(name.x + name.width <= drawn.left + 0.5, `the actions of ${label} cover its name (${name.x + name.width} > ${drawn.left})`);
  assert(centre.x < drawn.left, `the centre of ${label} (${centre.x}) lies under its actions (from ${drawn.left})`);
  await page.mouse.down();
  await page.mouse.up();
  await until(`${label} selected by the first click at its centre`, async () => (await node.getAttribute("aria-current")) === "true");
}

/**
 * Photographs the screen once no toast is left: a toast fading out is caught
 * by the contrast check at part opacity.
 */
export async function captureQuiet(page, name) {
  await toastsGone(page);
  await captureScreen(page, name);
}
