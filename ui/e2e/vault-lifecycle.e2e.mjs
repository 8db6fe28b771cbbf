// A local vault's life as a user lives it, against the real command table:
// first start through the wizard, the recovery kit kept, locking and
// unlocking, and a new master password set with the kept recovery code,
// also when the recovery fails after storing it.
// Every screen reached is photographed and checked by axe in both themes.
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  assert,
  assertEqual,
  awaitPageReload,
  captureScreen,
  clipboard,
  expectVaultContent,
  expectToldInToast,
  expectVisible,
  hostCall,
  openPage,
  queueDialog,
  startHost,
  toastsGone,
  until,
} from "./harness.mjs";

const email = "ana@exemplo.com";
const firstPassword = "cavalo correto bateria grampo";
const secondPassword = "outra frase bem comprida 42";
const thirdPassword = "terceira frase para o cofre";
const codeShape = /^[0-9A-Z]{4}(-[0-9A-Z]{4}){7}$/;

// The scenarios below are one user's story: each starts where the previous one left.
const story = { host: null, context: null, page: null, problems: [], code: "", dataDir: "" };

/**
 * In a window too narrow for the code on one line, each group of the code
 * stays whole on its line; the window is given its size back after.
 */
async function expectWholeGroups(page, kit) {
  const size = page.viewportSize();
  await page.setViewportSize({ width: 400, height: size.height });
  try {
    // The line boxes of each group's text: one when the group stays on one line.
    const lines = await kit.locator(".ts-code-group").evaluateAll((groups) =>
      groups.map((g) => {
        const range = document.createRange();
        range.selectNodeContents(g.firstChild);
        return [g.textContent, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size];
      }),
    );
    assertEqual(lines.length, 8, "the code's groups");
    const tops = await kit
      .locator(".ts-code-group")
      .evaluateAll((groups) => new Set(groups.map((g) => Math.round(g.getBoundingClientRect().top))).size);
    assert(tops > 1, "the code fits one line even in a narrow window: nothing checked");
    assertEqual(
      lines.filter(([, rects]) => rects !== 1),
      [],
      "groups split across lines",
    );
  } finally {
    await page.setViewportSize(size);
  }
}

/** Copies or saves the code the kit dialog shows, checks it was kept, and closes the dialog. */
async function keepRecoveryKit(page, shot, { save }) {
  const kit = page.getByRole("dialog", { name: "Kit de recuperação" });
  await expectVisible(kit, "the recovery kit dialog");
  const code = (await kit.getByText(codeShape).textContent())?.trim() ?? "";
  assert(codeShape.test(code), `recovery code shape: ${code}`);
  const done = kit.getByRole("button", { name: "Já guardei o código" });
  assert(await done.isDisabled(), "the kit closes before the code was kept");
  await captureScreen(page, shot);
  await expectWholeGroups(page, kit);

  // Escape does not close an unkept kit: it only explains and leads back.
  await page.keyboard.press("Escape");
  const guard = page.getByRole("dialog", { name: "Ainda não dá para fechar" });
  await expectVisible(guard, "the explanation of an unkept kit");
  await captureScreen(page, `${shot}-unkept`);
  await guard.getByRole("button", { name: "Voltar" }).click();
  await guard.waitFor({ state: "hidden" });
  assert(await kit.isVisible(), "Escape closed the kit before the code was kept");

  if (save) {
    const path = join(story.dataDir, "kit.txt");
    await queueDialog(page, "save", path);
    await kit.getByRole("button", { name: "Salvar arquivo…" }).click();
    await until("the kit file written", () => existsSync(path));
    await until("the kit kept by its file", () => done.isEnabled());
    await expectToldInToast(page, "Kit de recuperação salvo");
    const text = readFileSync(path, "utf8");
    assert(text.startsWith("TESSARY PARA LINUX — KIT DE RECUPERAÇÃO"), `the kit's first line: ${text.split("\n")[0]}`);
    assert(text.includes(code) && text.includes(email), "the saved kit lacks the code or the e-mail");
  }
  await kit.getByRole("button", { name: "Copiar" }).click();
  await until("the code on the clipboard", async () => (await clipboard(page)) === code);
  await until("the kit kept by the copy", () => done.isEnabled());
  await expectToldInToast(page, "Código copiado");
  await done.click();
  await kit.waitFor({ state: "hidden" });
  return code;
}

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "first start: the wizard creates a local vault, the kit is kept, the main frame opens",
    async ({ browser }) => {
      story.host = await startHost();
      story.dataDir = story.host.dataDir;
      const { context, page, problems } = await openPage(browser, story.host);
      Object.assign(story, { context, page, problems });
      await page.goto(story.host.url);

      await expectVisible(page.getByRole("heading", { name: "Bem-vindo ao Tessary para Linux" }), "welcome");
      await captureScreen(page, "wizard-welcome");
      await page.getByRole("button", { name: "Começar" }).click();

      await expectVisible(page.getByRole("heading", { name: "Onde guardar o cofre" }), "storage step");
      await captureScreen(page, "wizard-storage");
      await page.getByRole("button", { name: "Neste computador" }).click();
      await page.getByRole("button", { name: "Continuar" }).click();

      await expectVisible(page.getByRole("heading", { name: "Sincronizar com a Conta Tessary?" }), "vault step");
      await captureScreen(page, "wizard-vault");
      await page.getByRole("button", { name: "Só neste computador" }).click();
      await page.getByLabel("E-mail", { exact: true }).fill(email);
      await page.getByLabel("Nome (opcional)").fill("Ana");
      await page.getByLabel("Senha mestra", { exact: true }).fill(firstPassword);
      // A mistyped confirmation is refused before anything is created.
      await page.getByLabel("Confirme a senha mestra").fill(`${firstPassword}!`);
      await page.getByRole("button", { name: "Criar cofre" }).click();
      await expectVisible(page.getByText("As senhas não conferem"), "the mismatch message");
      await captureScreen(page, "wizard-local-vault-mismatch");
      await page.getByLabel("Confirme a senha mestra").fill(firstPassword);
      await page.getByRole("button", { name: "Criar cofre" }).click();

      story.code = await keepRecoveryKit(page, "wizard-recovery-kit", { save: true });

      await expectVisible(page.getByRole("heading", { name: "Últimos ajustes" }), "preferences step");
      await captureScreen(page, "wizard-preferences");
      // The start-up row lines up with the fields around it: its title with their labels, its switch with their right edge.
      const [rowTitle, fieldLabel, toggle, select] = await Promise.all([
        page.locator(".ts-row-title", { hasText: "Iniciar com o sistema" }).boundingBox(),
        page.getByText("Bloquear o cofre após inatividade", { exact: true }).boundingBox(),
        page.getByRole("switch", { name: "Iniciar com o sistema" }).boundingBox(),
        page.getByLabel("Bloquear o cofre após inatividade").boundingBox(),
      ]);
      assertEqual(Math.round(rowTitle.x), Math.round(fieldLabel.x), "the start-up row's title against the field labels");
      assertEqual(Math.round(toggle.x + toggle.width), Math.round(select.x + select.width), "the start-up switch against the fields' right edge");
      // The test host offers no global shortcuts, as a desktop without them.
      await page.getByLabel("Atalho para abrir o Tessary").selectOption({ label: "Desligado" });
      await page.getByRole("button", { name: "Concluir" }).click();

      await expectVaultContent(page);
      // The kit's toasts may still be fading out.
      await toastsGone(page);
      await captureScreen(page, "main-frame");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "lock, a wrong password is refused, the right one opens the vault",
    async () => {
      const { page, problems } = story;
      assert(page, "the first-start scenario did not leave a page");
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "unlock screen");
      await expectVisible(page.getByText(`${email} · só neste computador`), "the vault's subtitle");
      await captureScreen(page, "unlock");

      const password = page.getByLabel("Senha mestra", { exact: true });
      await password.fill("não é a senha certa");
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVisible(page.getByText("Senha mestra incorreta"), "the wrong-password message");
      assertEqual(await password.inputValue(), "não é a senha certa", "the typed text stays");
      await captureScreen(page, "unlock-wrong-password");

      await password.fill(firstPassword);
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVaultContent(page);
      assertEqual(problems, [], "console");
    },
  ],
  [
    "the kept recovery code sets a new master password and opens the vault",
    async () => {
      const { page, problems } = story;
      assert(page && story.code, "the first-start scenario did not keep a code");
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await page.getByRole("button", { name: "Esqueci a senha mestra" }).click();
      await expectVisible(page.getByLabel("Código de recuperação"), "the recovery form");
      await captureScreen(page, "recovery-form");

      // Typed the way a user copies it from paper: lower case, blanks between the groups.
      await page.getByLabel("Código de recuperação").fill(story.code.toLowerCase().replaceAll("-", " "));
      await page.getByLabel("Nova senha mestra").fill(secondPassword);
      await page.getByLabel("Confirme a nova senha").fill(secondPassword);
      await page.getByRole("button", { name: "Redefinir senha mestra" }).click();

      const newCode = await keepRecoveryKit(page, "recovery-new-kit", { save: false });
      assert(newCode !== story.code, "the recovery kept the old code");
      await expectVaultContent(page);

      // The new password is the one that opens the vault now.
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      const password = page.getByLabel("Senha mestra", { exact: true });
      await password.fill(firstPassword);
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVisible(page.getByText("Senha mestra incorreta"), "the old password refused");
      await password.fill(secondPassword);
      await page.getByRole("button", { name: "Desbloquear" }).click();
      await expectVaultContent(page);
      assertEqual(problems, [], "console");
    },
  ],
  [
    "a recovery that fails after storing the new password shows the kit with the code that now opens the vault",
    async () => {
      const { page, problems } = story;
      assert(page, "the first-start scenario did not leave a page");
      const profileId = (await hostCall(page, "app_status")).unlockedProfileId;
      const code = await hostCall(page, "recovery_regenerate", { password: secondPassword });
      await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
      await page.getByRole("button", { name: "Esqueci a senha mestra" }).click();
      await page.getByLabel("Código de recuperação").fill(code);
      await page.getByLabel("Nova senha mestra").fill(thirdPassword);
      await page.getByLabel("Confirme a nova senha").fill(thirdPassword);

      // config.json cannot be replaced while a folder stands in its place: the
      // profile is stored, then remembering it as the last vault fails.
      const config = join(story.dataDir, "config.json");
      const kept = readFileSync(config);
      rmSync(config);
      mkdirSync(join(config, "ocupado"), { recursive: true });
      const restore = () => {
        if (existsSync(config) && !statSync(config).isDirectory()) return;
        rmSync(config, { recursive: true, force: true });
        writeFileSync(config, kept);
      };
      try {
        await page.getByRole("button", { name: "Redefinir senha mestra" }).click();
        await expectVisible(page.locator(".ts-form [role=alert]"), "the failure in the recovery form");
        const newCode = await keepRecoveryKit(page, "recovery-failed-kit", { save: false });
        assert(newCode !== code, "the kit after the failure shows the code that was typed");
        await expectVaultContent(page);
        // The typed code opens nothing any more; the kit's code does.
        const recover = (with_) =>
          page.evaluate(
            (args) =>
              window.__TESSARY__.invoke("vault_recover", args).then(
                () => "ok",
                (failure) => failure.message,
              ),
            { input: { profileId, code: with_, newPassword: thirdPassword } },
          );
        await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
        await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
        assertEqual(await recover(code), "Código de recuperação incorreto", "the typed code after the failed recovery");
        restore();
        assertEqual(await recover(newCode), "ok", "the kit's code");
      } finally {
        restore();
      }
      await page.reload();
      await expectVaultContent(page);
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.context?.close();
  await story.host?.stop();
  Object.assign(story, { host: null, context: null, page: null });
}
