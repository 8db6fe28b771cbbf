// What the user must press is in view and what the user reads is whole, on
// every screen of an owner's account vault (and of the unlock screen's
// Adicionar cofre after it, and of a LAN vault's server tab), at the window's
// default size and at the smallest it allows, in both themes: each button of
// an action row lies inside the window and is not covered, no toast lies over
// an enabled control, a toast of one page is gone once another opens, the
// named labels neither overflow their box nor wrap where they must stay on
// one line, a field's button stands level with it, and the recovery code
// reads in lines of four whole groups with no line ending in a hyphen.
import {
  accountReply,
  assert,
  awaitPageReload,
  emptySync,
  expectMainFrame,
  expectVisible,
  hostCall,
  pgEnv,
  screenshot,
  settledAnimations,
  syncNowFromMenu,
  toastsGone,
  until,
} from "./harness.mjs";
import { ids, member, openAdminView, openConsole, roles, toast } from "./admin-support.mjs";
import { sidebarEntry } from "./items-support.mjs";
import { noPgCluster, openSettingsTab, scenarioSession } from "./settings-support.mjs";

const story = { console: null };
const lan = scenarioSession();

// The window's default size and the smallest its geometry hints allow.
const sizes = [
  { name: "default", width: 1360, height: 860 },
  { name: "smallest", width: 1180, height: 680 },
];
const themes = ["light", "dark"];

// Texts that are read whole, on every screen that shows them.
const everywhere = {
  whole: [".ts-btn", ".ts-nav-label", ".ts-sidebar-account-name", ".ts-sidebar-storage", ".ts-tabs [role=tab]", ".ts-badge", "input[placeholder]"],
  oneLine: [".ts-btn", ".ts-tabs [role=tab]", ".ts-sidebar-account-name", ".ts-badge"],
};

const permissions = [
  { id: "f0000000-0000-4000-8000-000000000001", resource: "user", action: "read", description: "Ver membros" },
  { id: "f0000000-0000-4000-8000-000000000003", resource: "audit", action: "read" },
  { id: "f0000000-0000-4000-8000-000000000004", resource: "audit", action: "export" },
];
const tenant = { name: "Acme Ltda", slug: "acme", settings: { branding: { brandName: "Cofre Acme", scope: "app-only" } } };
const ipPath = "/api/tenant/ip-restriction";

/** What the console's pages read from the double, answered once for the whole story. */
async function scriptConsole(page) {
  await accountReply(page, "GET", "/api/tenant/roles", 200, { data: roles });
  await accountReply(page, "GET", "/api/tenant/permissions", 200, { data: permissions });
  await accountReply(page, "GET", "/api/tenant/members", 200, { data: [member(1), member(2, { name: "Bruno Lima" })] });
  await accountReply(page, "GET", "/api/tenant/invites", 200, { data: [] });
  await accountReply(page, "GET", "/api/organizations", 200, { Data: [{ Id: ids.org, Name: "Acme", Type: 0, Status: 2 }] });
  await accountReply(page, "GET", "/api/tenant/stats", 200, { data: { members: 2, organizations: 1 } });
  await accountReply(page, "GET", "/api/tenant/policies", 200, { Data: [{ Type: 1, Enabled: true }] });
  await accountReply(page, "GET", "/api/tenant/sso", 200, { Enabled: false, CallbackUrl: "https://conta.tessary.com.br/sso/callback" });
  await accountReply(page, "GET", "/api/tenant", 200, { data: tenant });
  await accountReply(page, "GET", ipPath, 200, { data: { enabled: false, entries: [], currentIp: "203.0.113.7" } });
  await accountReply(page, "PUT", "/api/tenant", 200, { data: tenant });
  await accountReply(page, "PUT", "/api/accounts/profile", 200, {});
}

const heading = (page, name) => page.getByRole("heading", { name, exact: true });

/**
 * The screens, each reached from the one before as a user goes. `whole` and
 * `oneLine` name the labels of that screen beyond the common ones; `rows`,
 * boxes whose children stay side by side; `level`, rows whose field and
 * button stand level; `codes`, recovery codes read in lines of four groups;
 * `headings`, the only headings the screen shows; `toast`, an action that
 * answers with a toast, pressed at each size.
 */
const screens = [
  {
    name: "items",
    open: async (page) => {
      await sidebarEntry(page, "Todos os itens").click();
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the items");
    },
    rows: [".ts-items-header"],
  },
  {
    name: "new-item",
    open: async (page) => {
      await page.getByRole("button", { name: "Novo item" }).click();
      await expectVisible(heading(page, "Novo item"), "the item editor");
      await page.getByPlaceholder("Nome do item").fill("Banco");
    },
  },
  {
    name: "new-folder",
    open: async (page) => {
      await page.locator("form.ts-editor").getByRole("button", { name: "Cancelar" }).click();
      const personal = page.locator(".ts-tree-row").filter({ hasText: "Pessoal" }).first();
      await personal.hover();
      await personal.getByRole("button", { name: "Nova pasta pessoal" }).click();
      await expectVisible(page.getByPlaceholder("Nome da pasta"), "the new folder's name");
    },
    whole: ["input[placeholder='Nome da pasta']"],
  },
  {
    name: "sends",
    open: async (page) => {
      await page.locator(".ts-tree-editor").getByRole("button", { name: "Cancelar" }).click();
      await sidebarEntry(page, "Envios seguros").click();
      await expectVisible(heading(page, "Envios seguros"), "the Sends");
    },
    rows: [".ts-sends-tools"],
    whole: [".ts-send-row-line"],
    oneLine: [".ts-send-row-line"],
  },
  {
    name: "new-send",
    open: async (page) => {
      await page.getByRole("button", { name: "Novo envio" }).click();
      await expectVisible(page.getByRole("button", { name: "Criar link" }), "the Send editor");
    },
  },
  {
    name: "account-security",
    open: async (page) => {
      await page.getByRole("button", { name: /^Menu da conta de / }).click();
      await page.getByRole("menuitem", { name: "Minha conta" }).click();
      await page.getByRole("navigation", { name: "Minha conta" }).getByRole("button", { name: "Segurança" }).click();
      await expectVisible(page.getByRole("tab", { name: "Chave de recuperação" }), "the security tabs");
    },
    whole: [".ts-account-card-text .ts-nowrap"],
    oneLine: [".ts-account-card-text .ts-nowrap"],
  },
  ...["Geral", "Sincronização", "Armazenamento", "Exportar e importar", "Sobre"].map((tab) => ({
    name: `settings-${tab}`,
    open: async (page) => {
      await openSettingsTab(page, tab);
      await expectVisible(page.getByRole("tab", { name: tab, selected: true }), `the settings tab ${tab}`);
      if (tab === "Armazenamento") {
        await page.getByRole("radio", { name: /Servidor PostgreSQL/ }).check();
        await expectVisible(page.getByRole("button", { name: "Certificado da CA" }), "the CA row");
      }
    },
    rows: [".ts-inline-field"],
  })),
  {
    name: "admin-overview",
    open: (page) => openAdminView(page, "Visão geral", "Acme Ltda"),
  },
  {
    name: "admin-members",
    open: (page) => openAdminView(page, "Membros"),
  },
  {
    name: "admin-roles",
    open: async (page) => {
      await openAdminView(page, "Papéis", "Papéis e permissões");
      await expectVisible(page.locator(".ts-admin-grid"), "the permission grid");
    },
    whole: [".ts-admin-grid .ts-admin-mono"],
    oneLine: [".ts-admin-grid .ts-admin-mono"],
  },
  {
    name: "admin-policies",
    open: (page) => openAdminView(page, "Políticas"),
  },
  {
    name: "admin-sso",
    open: (page) => openAdminView(page, "SSO e SCIM", "SSO e SCIM Beta"),
  },
  {
    name: "admin-audit",
    open: (page) => openAdminView(page, "Auditoria"),
    whole: ["input[placeholder='Nome ou e-mail do membro']"],
  },
  {
    name: "sends-forbidden",
    open: async (page) => {
      // The workspace forbids Sends: the next sync brings its policy.
      await accountReply(page, "GET", "/api/sync", 200, { ...emptySync, Policies: [{ Type: 5, Enabled: true }] });
      await accountReply(page, "GET", "/api/sends", 200, { Data: [] });
      await syncNowFromMenu(page);
      await sidebarEntry(page, "Envios seguros").click();
      await expectVisible(page.getByText("Bloqueado pela política do workspace"), "the Sends forbidden by the workspace");
    },
    // The header's search stays on the line of its heading, beside the refusal.
    rows: [".ts-sends-header", ".ts-sends-tools"],
    whole: [".ts-send-blocked"],
    oneLine: [".ts-send-blocked"],
  },
  {
    name: "admin-workspace",
    open: async (page) => {
      await openAdminView(page, "Workspace");
      await expectVisible(page.getByLabel("Nome do workspace"), "the workspace form");
    },
    toast: { press: (page) => page.getByRole("button", { name: "Salvar configurações" }).click(), text: "Configurações salvas" },
  },
];

const addVault = (page) => page.getByRole("dialog", { name: "Adicionar cofre" });

/** The screens of the unlock screen, after the owner's vault is locked. */
const lockedScreens = [
  {
    name: "add-vault",
    open: async (page) => {
      await page.getByRole("button", { name: /^Menu da conta de / }).click();
      await awaitPageReload(page, () => page.getByRole("menuitem", { name: "Bloquear o cofre" }).click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
      await page.getByRole("button", { name: "Adicionar outro cofre" }).click();
      // The dialog opens on plain words about the vault already here.
      await expectVisible(
        addVault(page).getByText(
          "Este arquivo do cofre já tem o cofre de ana@exemplo.com. Para abri-lo, clique em Usar cofre existente e digite a senha mestra dele.",
          { exact: true },
        ),
        "the existing vault told plainly",
      );
      await addVault(page)
        .getByRole("button", { name: /^Só neste computador/ })
        .click();
      await expectVisible(addVault(page).getByRole("button", { name: "Criar cofre" }), "the local vault's form");
    },
    headings: ["Adicionar cofre"],
  },
  {
    name: "recovery-kit",
    open: async (page) => {
      const dialog = addVault(page);
      await dialog.getByLabel("E-mail", { exact: true }).fill("bruno@exemplo.com");
      await dialog.getByLabel("Senha mestra", { exact: true }).fill("uma senha mestra bem comprida");
      await dialog.getByLabel("Confirme a senha mestra").fill("uma senha mestra bem comprida");
      await dialog.getByRole("button", { name: "Criar cofre" }).click();
      await expectVisible(page.getByRole("dialog", { name: "Kit de recuperação" }), "the recovery kit");
    },
    codes: [".ts-recovery-code"],
  },
];

// Runs in the page: every fault of the layout as it stands, as sentences.
export function layoutFaults({ whole, oneLine, rows, level, codes, headings }) {
  const faults = [];
  const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const says = (el) => (el.getAttribute("aria-label") || el.textContent || el.getAttribute("placeholder") || el.tagName).trim().slice(0, 48);
  const drawn = (el) => {
    const box = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return box.width > 0 && box.height > 0 && style.visibility !== "hidden" && !el.closest("[hidden], [aria-hidden=true]");
  };
  const meet = (a, b) => ({
    left: Math.max(a.left, b.left),
    top: Math.max(a.top, b.top),
    right: Math.min(a.right, b.right),
    bottom: Math.min(a.bottom, b.bottom),
  });
  const empty = (r) => r.right - r.left < 1 || r.bottom - r.top < 1;
  // The part of an element its scrolling ancestors let show.
  const shown = (el) => {
    let box = el.getBoundingClientRect();
    for (let up = el.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (/(auto|scroll|hidden|clip)/.test(style.overflowX + style.overflowY)) box = meet(box, up.getBoundingClientRect());
    }
    return meet(box, view);
  };
  const dialogs = [...document.querySelectorAll("[role=dialog]")].filter(drawn);
  const scope = dialogs.at(-1) ?? document;

  // Each button of an action row lies in the window, and is what the pointer meets there.
  for (const row of scope.querySelectorAll(".ts-form-actions, .ts-dialog-footer")) {
    // A row of content not scrolled to yet is below the window or below its scroller's foot, as its content is.
    const content = row.parentElement;
    if (!drawn(row) || content.getBoundingClientRect().top >= shown(content.parentElement).bottom) continue;
    for (const button of row.querySelectorAll("button")) {
      if (!drawn(button)) continue;
      const box = button.getBoundingClientRect();
      if (box.top < view.top || box.left < view.left || box.bottom > view.bottom + 0.5 || box.right > view.right + 0.5) {
        faults.push(`the action "${says(button)}" lies outside the window (${Math.round(box.top)}–${Math.round(box.bottom)} of ${innerHeight})`);
        continue;
      }
      const met = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (met && !button.contains(met)) faults.push(`the action "${says(button)}" is covered by ${met.className || met.tagName}`);
    }
  }

  // No toast lies over an enabled control.
  const controls = [
    ...document.querySelectorAll("button, input, select, textarea, a[href], [role=switch], [role=tab], [role=option], [role=checkbox], [role=radio]"),
  ].filter((c) => !c.closest(".ts-toaster") && !c.disabled && c.getAttribute("aria-disabled") !== "true" && drawn(c));
  // A toast waiting its turn is not drawn.
  for (const t of [...document.querySelectorAll(".ts-toast")].filter((t) => getComputedStyle(t).opacity !== "0")) {
    if (!drawn(t)) continue;
    const box = t.getBoundingClientRect();
    for (const c of controls) {
      const seen = shown(c);
      if (!empty(seen) && !empty(meet(seen, box))) faults.push(`the toast "${says(t)}" lies over "${says(c)}"`);
    }
  }

  const each = (selectors, check) => {
    for (const selector of selectors) for (const el of scope.querySelectorAll(selector)) if (drawn(el) && !empty(shown(el))) check(el, selector);
  };
  // Named texts show whole: no text wider than its box, no placeholder cut by its field.
  each(whole, (el, selector) => {
    if (el instanceof HTMLInputElement) {
      if (el.value !== "" || !el.placeholder) return;
      const style = getComputedStyle(el, "::placeholder");
      const pen = document.createElement("canvas").getContext("2d");
      pen.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - (el.type === "search" ? 16 : 0);
      if (pen.measureText(el.placeholder).width > room + 0.5) faults.push(`the placeholder "${el.placeholder}" is cut (${selector})`);
    } else if (el.scrollWidth > el.clientWidth + 1) {
      faults.push(`the text "${says(el)}" overflows its box (${selector}: ${el.scrollWidth} > ${el.clientWidth})`);
    }
  });
  // Whether a text runs over more than one line: the middles of its line boxes differ.
  const wraps = (el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    const middles = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => r.top + r.height / 2);
    return Math.max(...middles) - Math.min(...middles) > 4;
  };
  // Named texts that stay on one line.
  each(oneLine, (el, selector) => {
    if (wraps(el)) faults.push(`the text "${says(el)}" wraps onto more than one line (${selector})`);
  });
  // Rows whose parts stay side by side.
  each(rows, (row, selector) => {
    const parts = [...row.children].filter(drawn).map((c) => c.getBoundingClientRect());
    const first = parts[0];
    for (const part of parts.slice(1)) {
      if (part.top >= first.bottom || part.bottom <= first.top) faults.push(`a part of "${says(row)}" drops to a second line (${selector})`);
    }
  });
  // A field and its button stand level: their vertical middles meet.
  each(level, (row, selector) => {
    const middles = [...row.querySelectorAll("input, button")].filter(drawn).map((c) => {
      const box = c.getBoundingClientRect();
      return (box.top + box.bottom) / 2;
    });
    if (middles.length < 2) faults.push(`"${says(row)}" shows no field and button to line up (${selector})`);
    else if (Math.max(...middles) - Math.min(...middles) > 2) faults.push(`the field and button of "${says(row)}" are not level (${selector})`);
  });
  // A recovery code reads in lines of four whole groups, and no line ends in a drawn hyphen.
  each(codes, (code, selector) => {
    const lines = new Map();
    for (const group of code.querySelectorAll(".ts-code-group")) {
      if (wraps(group)) faults.push(`the group "${group.textContent}" splits across lines (${selector})`);
      const top = Math.round(group.getBoundingClientRect().top);
      lines.set(top, [...(lines.get(top) ?? []), group]);
    }
    // What a line shows: its groups' texts, less the hyphens not drawn.
    const seen = (node) =>
      node.nodeType === Node.TEXT_NODE
        ? node.textContent
        : getComputedStyle(node).visibility === "hidden"
          ? ""
          : [...node.childNodes].map(seen).join("");
    for (const groups of lines.values()) {
      const text = groups.map(seen).join("");
      if (groups.length !== 4) faults.push(`a line of the code holds ${groups.length} groups, not four: "${text}" (${selector})`);
      if (text.endsWith("-")) faults.push(`a line of the code ends in a hyphen: "${text}" (${selector})`);
      // Each group starts where the one before it ends: a gap would read as a space in the code.
      const boxes = groups.map((g) => {
        const range = document.createRange();
        range.selectNodeContents(g);
        return range.getBoundingClientRect();
      });
      if (boxes.some((box, i) => i > 0 && Math.abs(box.left - boxes[i - 1].right) > 1))
        faults.push(`a line of the code shows a gap between its groups: "${text}" (${selector})`);
    }
    if (lines.size === 0) faults.push(`the code shows no groups (${selector})`);
  });
  // The screen's only headings.
  if (headings) {
    const shownHeadings = [...scope.querySelectorAll("h1, h2, h3, h4, h5, h6, [role=heading]")].filter(drawn).map((h) => h.textContent.trim());
    if (JSON.stringify(shownHeadings) !== JSON.stringify(headings))
      faults.push(`the headings read ${JSON.stringify(shownHeadings)}, not ${JSON.stringify(headings)}`);
  }
  return faults;
}

async function showTheme(page, scheme) {
  await page.emulateMedia({ colorScheme: scheme });
  await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
}

async function faultsOf(page, screen) {
  return page.evaluate(layoutFaults, {
    whole: [...everywhere.whole, ...(screen.whole ?? [])],
    oneLine: [...everywhere.oneLine, ...(screen.oneLine ?? [])],
    rows: screen.rows ?? [],
    level: screen.level ?? [],
    codes: screen.codes ?? [],
    headings: screen.headings ?? null,
  });
}

/** Presses the screen's toast action and checks the layout while its toast shows; waits until it is gone. */
async function toastFaults(page, screen) {
  await screen.toast.press();
  const shown = toast(page, screen.toast.text);
  await expectVisible(shown, `the toast ${screen.toast.text}`);
  // Read once the toast stands where it stays.
  await page.waitForFunction(() => [...document.querySelectorAll(".ts-toast")].every((t) => ["0", "1"].includes(getComputedStyle(t).opacity)));
  await settledAnimations(page);
  return faultsOf(page, { rows: [], whole: [], oneLine: [] });
}

/**
 * Opens each screen in turn at the default size and checks it at both sizes
 * in both themes, its toast pressed at each size; answers the faults found.
 */
async function visitScreens(page, screens) {
  const faults = [];
  let before = null;
  for (const screen of screens) {
    await page.setViewportSize(sizes[0]);
    await screen.open(page);
    // A toast of the page left behind is gone once this one shows.
    if (before?.toast) assert((await toast(page, before.toast.text).count()) === 0, `the toast of ${before.name} is still over ${screen.name}`);
    for (const size of sizes) {
      await page.setViewportSize(size);
      for (const theme of themes) {
        await showTheme(page, theme);
        for (const fault of await faultsOf(page, screen)) faults.push(`${screen.name} at ${size.name} in ${theme}: ${fault}`);
      }
      await showTheme(page, "light");
      if (screen.toast) {
        for (const fault of await toastFaults(page, { ...screen, toast: { ...screen.toast, press: () => screen.toast.press(page) } }))
          faults.push(`${screen.name} at ${size.name} with its toast: ${fault}`);
        if (size !== sizes.at(-1)) await toastsGone(page);
      }
      await screenshot(page, `layout-${screen.name}-${size.name}`);
    }
    before = screen;
  }
  return faults;
}

const lanPassword = "servidor da rede com frase longa";

/** The LAN tab of a vault on the test cluster, with the cluster's administrator in use, so users can be made. */
const lanScreens = [
  {
    name: "settings-lan",
    open: async (page) => {
      await openSettingsTab(page, "Servidor da rede");
      const admin = new URL(pgEnv().adminUrl);
      await page.getByLabel("Usuário administrador").fill(process.env.TESSARY_TEST_PG_SUPER_USER ?? decodeURIComponent(admin.username));
      await page.getByLabel("Senha", { exact: true }).fill(process.env.TESSARY_TEST_PG_SUPER_PASSWORD ?? decodeURIComponent(admin.password));
      await page.getByRole("button", { name: "Usar" }).click();
      await expectVisible(page.getByLabel("Novo usuário"), "the new user's field");
    },
    // "Criar" stands level with the field it creates from, not with its hint.
    level: [".ts-settings-bottom"],
    whole: ["input[placeholder='ex.: maria_silva']"],
  },
];

export const scenarios = [
  [
    "every screen keeps its actions in view, its toasts off the controls and its labels whole, at both sizes and in both themes",
    async ({ browser }) => {
      story.console = await openConsole(browser);
      const { page } = story.console;
      await scriptConsole(page);
      const faults = await visitScreens(page, screens);
      // A toast held by the pointer resting on it goes when its page is left
      // (by the keyboard, so the pointer stays on it).
      await toastsGone(page);
      await page.setViewportSize(sizes[0]);
      await page.getByRole("button", { name: "Salvar configurações" }).click();
      const held = toast(page, "Configurações salvas");
      await expectVisible(held, "the workspace's toast");
      const box = await held.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
      await sidebarEntry(page, "Todos os itens").focus();
      await page.keyboard.press("Enter");
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the items");
      await until("the workspace's toast gone with its page", async () => (await held.count()) === 0);
      faults.push(...(await visitScreens(page, lockedScreens)));
      assert(faults.length === 0, `layout faults:\n  ${faults.join("\n  ")}`);
    },
  ],
  [
    "the LAN tab keeps its Criar level with the new user's field, at both sizes and in both themes",
    async ({ browser }) => {
      const pg = pgEnv();
      if (!pg) return noPgCluster;
      const { page } = await lan.open(browser);
      await hostCall(page, "setup_lan_bootstrap", { url: pg.adminUrl, name: `e2e_layout_${Date.now().toString(36)}` });
      await hostCall(page, "setup_create_local_vault", { input: { email: "carla@exemplo.com", password: lanPassword } });
      await hostCall(page, "setup_finish", { input: { autoLockMinutes: 10, startWithWindows: false, globalShortcut: "" } });
      await page.reload();
      await expectMainFrame(page);
      const faults = await visitScreens(page, lanScreens);
      assert(faults.length === 0, `layout faults:\n  ${faults.join("\n  ")}`);
    },
  ],
];

export async function teardown() {
  await story.console?.close();
  story.console = null;
  await lan.teardown();
}
