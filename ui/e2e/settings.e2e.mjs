// The settings page of a local vault: every general row is changed as a user
// does it, each control follows the stored answer, and after the page
// reloads the rows and the configuration file say the same. The other tabs
// are opened and photographed, and the LAN tab is absent on SQLite. A move
// of one of two vaults to another file tells which one stays behind, and a
// copy back onto the file that holds it says what to do, and a move to a
// PostgreSQL server that cannot be found says so where the user looks.
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  assert,
  assertEqual,
  captureScreen,
  expectMainFrame,
  expectVisible,
  hostCall,
  queueDialog,
  secureNote,
  settledAnimations,
  until,
  hostCallEndingPage,
} from "./harness.mjs";
import { confirmStorageChange, openSettingsTab, openVault, scenarioSession, unlockOnScreen } from "./settings-support.mjs";

// A copy onto a database that holds the vault: the way to use the copy there, and the way to bring the vault as it is now.
const alreadyInTargetText =
  "Este cofre já está no destino. Desmarque “Copiar o cofre” para usá-lo como está lá. " +
  "Para levar o cofre como está agora: exporte-o aqui em Configurações › Exportar e importar (JSON protegido por senha), " +
  "mude sem copiar, desbloqueie o cofre de lá com a senha mestra que ele tinha lá e importe o arquivo nele. " +
  "O que a cópia de lá já tinha continua nela: os itens que ficarem repetidos podem ser apagados depois.";

const session = scenarioSession();
const { state } = session;

const select = (page, name) => page.getByRole("combobox", { name, exact: true });
const toggle = (page, name) => page.getByRole("switch", { name, exact: true });

/** Waits until a select shows the value the native side stored. */
async function expectChosen(page, name, value) {
  await until(`${name} showing ${value}`, async () => (await select(page, name).inputValue()) === value);
}

async function expectSwitch(page, name, on) {
  await until(`${name} ${on ? "on" : "off"}`, async () => (await toggle(page, name).getAttribute("aria-checked")) === String(on));
}

const chosen = [
  ["Bloquear após inatividade", "30"],
  ["Limpar área de transferência", "60"],
  ["Atalho para abrir o Tessary", ""],
  ["Tema", "dark"],
];
const switched = [
  ["Bloquear junto com a sessão", false],
  ["Mostrar ícones dos sites", false],
  ["Ao fechar, manter na bandeja", false],
];

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "every general setting is changed, shown as stored, and read back after a reload and from config.json",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      await openVault(page);
      await openSettingsTab(page);
      const tabs = await page.getByRole("tab").allTextContents();
      assertEqual(tabs, ["Geral", "Sincronização", "Armazenamento", "Exportar e importar", "Sobre"], "the tabs on SQLite");
      await captureScreen(page, "settings-general");

      for (const [name, value] of chosen) {
        await select(page, name).selectOption(value);
        await expectChosen(page, name, value);
      }
      await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
      for (const [name, on] of switched) {
        await toggle(page, name).click();
        await expectSwitch(page, name, on);
      }

      // "Iniciar com o sistema" is the desktop's XDG autostart entry, written and removed.
      const entry = join(state.host.configHome, "autostart", "app.tessary.desktop.desktop");
      await toggle(page, "Iniciar com o sistema").click();
      await expectSwitch(page, "Iniciar com o sistema", true);
      assert(existsSync(entry), `no autostart entry at ${entry}`);
      assert(/^Exec=.*"--minimized"$/m.test(readFileSync(entry, "utf8")), `the entry's Exec line: ${readFileSync(entry, "utf8")}`);

      await page.reload();
      await expectMainFrame(page, "the main frame after the reload");
      await openSettingsTab(page);
      await expectSwitch(page, "Iniciar com o sistema", true);
      await toggle(page, "Iniciar com o sistema").click();
      await expectSwitch(page, "Iniciar com o sistema", false);
      assert(!existsSync(entry), "the autostart entry is left after switching it off");
      for (const [name, value] of chosen) assertEqual(await select(page, name).inputValue(), value, `${name} after the reload`);
      for (const [name, on] of switched) assertEqual(await toggle(page, name).getAttribute("aria-checked"), String(on), `${name} after the reload`);

      const config = JSON.parse(readFileSync(join(state.host.dataDir, "config.json"), "utf8"));
      assertEqual(
        [config.autoLockMinutes, config.clipboardClearSeconds, config.globalShortcut, config.theme],
        [30, 60, "", "dark"],
        "the chosen values in config.json",
      );
      assertEqual([config.lockOnSessionLock, config.showIcons, config.closeToTray], [false, false, false], "the switches in config.json");
      // Back to the system's theme, so the photographs below show both.
      await select(page, "Tema").selectOption("system");
      await expectChosen(page, "Tema", "system");
      await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));

      await page.getByRole("tab", { name: "Sincronização" }).click();
      await expectVisible(page.getByText("Este cofre é só deste computador e não sincroniza com a Conta Tessary."), "the local vault's sync tab");
      assertEqual(await page.getByRole("button", { name: "Sincronizar agora" }).count(), 0, "a sync button on a local vault");

      await page.getByRole("tab", { name: "Armazenamento" }).click();
      await expectVisible(page.getByRole("heading", { name: "Neste computador (SQLite)" }), "the storage card");
      await expectVisible(page.getByRole("heading", { name: "Onde guardar os anexos" }), "the attachments folder card");
      await captureScreen(page, "settings-storage");

      // An attachment made inside the database moves to the chosen folder and saves back unchanged.
      const item = await hostCall(page, "vault_save", { id: null, input: { data: secureNote("Planta da sala"), folderId: null, relocate: false } });
      const bytes = randomBytes(6000);
      const original = join(state.host.dataDir, "planta.bin");
      writeFileSync(original, bytes);
      const [attached] = await hostCall(page, "attachment_add", { id: item.id, path: original });
      const folder = join(state.host.dataDir, "anexos");
      mkdirSync(folder);
      await queueDialog(page, "open", folder);
      await page.getByRole("button", { name: "Usar uma pasta" }).click();
      await expectVisible(page.getByText(folder, { exact: true }), "the chosen attachments folder");
      assertEqual((await hostCall(page, "test_dialogs_shown")).at(-1)?.options?.title, "Escolher a pasta dos anexos", "the folder dialog's title");
      await expectVisible(page.getByRole("button", { name: "Voltar para o banco" }), "the way back into the database");
      assert(readdirSync(folder, { recursive: true }).length > 0, "nothing was moved into the folder");
      const copy = join(state.host.dataDir, "planta-salva.bin");
      await hostCall(page, "attachment_save", { id: item.id, attachmentId: attached.id, path: copy });
      assert(Buffer.compare(readFileSync(copy), bytes) === 0, "the attachment saved back differs");
      assertEqual(JSON.parse(readFileSync(join(state.host.dataDir, "config.json"), "utf8")).attachmentsFolder, folder, "the folder in config.json");
      await page.getByRole("button", { name: "Voltar para o banco" }).click();
      await expectVisible(page.getByText("Dentro do banco (padrão)"), "the attachments back inside the database");
      await page.getByRole("radio", { name: /Servidor PostgreSQL/ }).check();
      await page.getByRole("button", { name: "Aplicar" }).click();
      await expectVisible(page.getByText("Informe o servidor"), "the form's first rule in the change card");
      assertEqual(await page.getByRole("dialog").count(), 0, "the confirmation after a refused form");

      await page.getByRole("tab", { name: "Sobre" }).click();
      await expectVisible(page.getByText("1.0.4", { exact: true }), "the version row");
      await expectVisible(page.getByText(/^SQLite · /), "the storage row");
      await captureScreen(page, "settings-about");
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
  [
    "a move names the vaults that stay behind; a copy onto a file that holds the vault says to untick the copy, and the notice goes with the next Aplicar",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      const password = "cavalo correto bateria grampo";
      // Two vaults in the default file; the second one made is the open one.
      await openVault(page);
      // The second vault opens over the first: that lock loads the page afresh.
      await hostCallEndingPage(page, "setup_create_local_vault", { input: { email: "bia@exemplo.com", password } });
      await page.reload();
      await expectMainFrame(page);
      const status = await hostCall(page, "app_status");
      assertEqual(status.profiles.map((p) => p.email).sort(), ["ana@exemplo.com", "bia@exemplo.com"], "the vaults of the default file");
      const open = status.profiles.find((p) => p.id === status.unlockedProfileId)?.email;
      const other = open === "ana@exemplo.com" ? "bia@exemplo.com" : "ana@exemplo.com";

      await openSettingsTab(page, "Armazenamento");
      const otherFile = join(state.host.dataDir, "outro.db");
      await queueDialog(page, "save", otherFile);
      await page.getByRole("button", { name: "Escolher outro arquivo" }).click();
      await expectVisible(page.getByText(otherFile, { exact: true }), "the chosen file");
      assertEqual(
        (await hostCall(page, "test_dialogs_shown")).at(-1)?.options?.title,
        "Escolher o arquivo do cofre",
        "the vault file dialog's title",
      );
      await page.getByRole("button", { name: "Aplicar" }).click();
      const confirm = page.getByRole("dialog", { name: "Alterar o armazenamento?" });
      await expectVisible(
        confirm.getByText(`Os outros cofres deste arquivo do cofre não são copiados e continuam só nele: ${other}.`, { exact: true }),
        "the vault left behind, in the confirmation",
      );
      assertEqual(await confirm.getByText(open, { exact: false }).count(), 0, "the open vault named as left behind");
      await captureScreen(page, "settings-storage-left-behind");
      await confirmStorageChange(page, confirm);
      await unlockOnScreen(page, password);
      assertEqual(
        (await hostCall(page, "app_status")).profiles.map((p) => p.email),
        [open],
        "the vaults of the new file",
      );

      // Back to the default file with the copy ticked: the vault is there
      // already, said before any confirmation asks.
      await openSettingsTab(page, "Armazenamento");
      await page.getByRole("button", { name: "Aplicar" }).click();
      const notice = page.getByRole("alert").filter({ hasText: "Este cofre já está no destino." });
      await expectVisible(notice, "the notice of a vault already in the target");
      assertEqual(await confirm.count(), 0, "a confirmation asked before the refusal");
      assertEqual((await notice.textContent())?.trim(), alreadyInTargetText, "the notice's text");
      assertEqual(await page.getByText("o banco de destino já tem este cofre").count(), 0, "the native text on screen");
      await captureScreen(page, "settings-storage-already-there");

      // Unticking the copy keeps the notice until the next Aplicar; the
      // confirmation then says the changes made in the file being left stay there.
      await page.getByRole("checkbox", { name: /Copiar o cofre aberto/ }).uncheck();
      assert(await notice.isVisible(), "the notice went away at the first edit");
      await page.getByRole("button", { name: "Aplicar" }).click();
      await notice.waitFor({ state: "hidden" });
      await expectVisible(confirm.getByText(/^Nada será copiado/), "the confirmation without a copy");
      await expectVisible(
        confirm.getByText("O que você mudou no arquivo do cofre que você deixa fica só nele.", { exact: true }),
        "the changes left behind, in the confirmation",
      );
      assertEqual(await confirm.getByText(/Os outros cofres/).count(), 0, "vaults left behind by a file of one vault");
      await confirmStorageChange(page, confirm);
      await expectVisible(page.getByLabel("Cofre", { exact: true }), "the choice of vault on the unlock screen", 30_000);
      const listed = await page.getByLabel("Cofre", { exact: true }).locator("option").allTextContents();
      assertEqual(listed.length, 2, `the vaults offered back on the default file: ${listed.join(" | ")}`);
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
  [
    "ticked and unticked radios and check boxes are drawn apart in both themes; Gerar waits for a password and a refusal gives the field the focus again",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      await openVault(page);
      await openSettingsTab(page, "Armazenamento");
      const sqlite = page.getByRole("radio", { name: /Neste computador/ });
      const postgres = page.getByRole("radio", { name: /Servidor PostgreSQL/ });
      await expectVisible(postgres, "the storage choices");
      const copy = page.getByRole("checkbox", { name: /Copiar o cofre aberto/ });
      const look = (locator) =>
        locator.evaluate((input) => {
          const style = getComputedStyle(input);
          const mark = getComputedStyle(input, "::before");
          return {
            fill: style.backgroundColor,
            ring: style.borderTopColor,
            mark: mark.content === "none" ? "" : mark.backgroundColor + mark.borderRightColor,
          };
        });
      const surface = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--ts-surface").trim());
      for (const scheme of ["light", "dark"]) {
        await page.emulateMedia({ colorScheme: scheme });
        await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
        await settledAnimations(page);
        assert(await sqlite.isChecked(), `${scheme}: the stored choice is not ticked`);
        const ticked = await look(sqlite);
        const unticked = await look(postgres);
        assert(ticked.fill !== unticked.fill, `${scheme}: the ticked and the unticked radio are filled alike (${ticked.fill})`);
        assert(ticked.mark !== "" && unticked.mark === "", `${scheme}: the dot is drawn ${JSON.stringify({ ticked, unticked })}`);
        // An unticked control is the page's surface inside a ring, never a light dot on a dark page.
        const emptyFill = await page.evaluate(
          (colour) => {
            const probe = document.createElement("div");
            probe.style.color = colour;
            document.body.append(probe);
            const rgb = getComputedStyle(probe).color;
            probe.remove();
            return rgb;
          },
          await surface(),
        );
        assertEqual(unticked.fill, emptyFill, `${scheme}: the unticked radio's fill`);
        await postgres.check();
        await expectVisible(copy, "the copy check box");
        const boxes = [];
        for (const want of [true, false]) {
          await copy.setChecked(want);
          boxes.push(await look(copy));
        }
        assert(boxes[0].fill !== boxes[1].fill && boxes[0].mark !== "" && boxes[1].mark === "", `${scheme}: the check box ${JSON.stringify(boxes)}`);
        await sqlite.check();
      }
      await page.emulateMedia({ colorScheme: "light" });
      await captureScreen(page, "settings-storage-choices");

      await page.getByRole("tab", { name: "Geral" }).click();
      await page.getByRole("button", { name: "Gerar novo código" }).click();
      const dialog = page.getByRole("dialog", { name: "Gerar novo código de recuperação?" });
      await expectVisible(dialog, "the new recovery code's question");
      const field = dialog.getByLabel("Senha mestra", { exact: true });
      const generate = dialog.getByRole("button", { name: "Gerar", exact: true });
      assert(await generate.isDisabled(), "Gerar is pressable with an empty password");
      await field.fill("não é a senha");
      assert(await generate.isEnabled(), "Gerar stays disabled with a password typed");
      await generate.click();
      await expectVisible(dialog.getByText("Senha mestra incorreta", { exact: true }), "the refusal, as a sentence");
      await until("the focus back on the password field", () => field.evaluate((input) => document.activeElement === input));
      assertEqual(await field.inputValue(), "não é a senha", "the typed password after the refusal");
      await field.fill("");
      assert(await generate.isDisabled(), "Gerar is pressable once the password is erased");
      await captureScreen(page, "settings-recovery-question");
      await dialog.getByRole("button", { name: "Cancelar" }).click();
      await dialog.waitFor({ state: "hidden" });
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a move to a PostgreSQL address that does not exist is refused in view, as an alert, in words a user reads",
    async ({ browser }) => {
      const { page, problems } = await session.open(browser);
      await openVault(page);
      await openSettingsTab(page, "Armazenamento");
      await page.getByRole("radio", { name: /Servidor PostgreSQL/ }).check();
      await page.getByLabel("Servidor", { exact: true }).fill("servidor-que-nao-existe.invalid");
      await page.getByLabel("Usuário", { exact: true }).fill("ana");
      await page.getByLabel("Senha", { exact: true }).fill("uma senha qualquer");
      // The destination is checked before any confirmation is asked for.
      await page.getByRole("button", { name: "Aplicar" }).click();

      // The refusal is on screen, inside the window, without the user scrolling to it.
      const shown = await page.waitForFunction(
        () => {
          const alert = [...document.querySelectorAll('[role="alert"]')].find((e) =>
            e.textContent?.startsWith("Não foi possível conectar ao servidor: "),
          );
          if (!alert) return null;
          const box = alert.getBoundingClientRect();
          return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight ? alert.textContent : null;
        },
        null,
        { timeout: 60_000 },
      );
      const text = await shown.jsonValue();
      assert(!/^Não foi possível conectar ao servidor: banco de dados/.test(text), `the refusal says the store's prefix twice: ${text}`);
      assertEqual(page.viewportSize(), { width: 1360, height: 860 }, "the window size");
      assertEqual(await page.getByRole("dialog").count(), 0, "the confirmation after the refusal");
      await expectMainFrame(page, "the vault still open after the refusal");
      await captureScreen(page, "settings-storage-refused-in-view");
      assert(problems.length === 0, `console: ${problems.join(" | ")}`);
    },
  ],
];

export const teardown = () => session.teardown();
