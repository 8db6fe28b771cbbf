// "Minha conta" against the account-server double and on a local vault: the
// profile renamed and read back, a device removed, the master password
// changed (then the vault locked and opened with the new one, the old one
// refused), two-step set up from the drawn QR code's secret and removed, a
// recovery key made behind its tick box and removed, and the fingerprint
// checked against one computed here from the account's public key.
import { createHash } from "node:crypto";
import jsQR from "jsqr";
import {
  accountReply,
  accountRequests,
  assert,
  assertEqual,
  awaitPageReload,
  captureScreen,
  createAccountVaultByCommands,
  createVaultByCommands,
  expectVisible,
  hostCall,
  openPage,
  startHost,
  until,
} from "./harness.mjs";
import { totpAt } from "./totp-reference.mjs";

const email = "ana@exemplo.com";
const firstPassword = "cavalo correto bateria grampo";
const userId = "3f6c2a10-8b4e-4c7d-9a21-5e0f1b2c3d4e";
const hosts = [];

export async function teardown() {
  for (const host of hosts.splice(0)) await host.stop();
}

async function freshPage(browser, accountDouble) {
  const host = await startHost({ accountDouble });
  hosts.push(host);
  const opened = await openPage(browser, host);
  await opened.page.goto(host.url);
  return { host, ...opened };
}

async function reachMain(page, host) {
  await page.goto(host.url);
  await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");
}

async function openAccount(page) {
  await page.getByRole("button", { name: /^Menu da conta de / }).click();
  await page.getByRole("menuitem", { name: "Minha conta" }).click();
  await expectVisible(page.getByRole("navigation", { name: "Minha conta" }), "the account pages");
}

const section = (page, name) => page.getByRole("navigation", { name: "Minha conta" }).getByRole("button", { name, exact: true });

/** Changes the master password in the open "Senha mestra" form. */
async function changePassword(page, current, next) {
  await page.getByLabel("Senha mestra atual").fill(current);
  await page.getByLabel("Nova senha mestra").fill(next);
  await page.getByLabel("Confirmar nova senha").fill(next);
  await page.getByRole("button", { name: "Trocar a senha mestra" }).click();
  await until("the form emptied after the change", async () => (await page.getByLabel("Senha mestra atual").inputValue()) === "");
}

/** Locks, sees the old password refused and opens the vault with the new one. */
async function lockAndReopen(page, old, next) {
  await awaitPageReload(page, () => page.getByRole("button", { name: "Bloquear", exact: true }).click());
  await expectVisible(page.getByRole("heading", { name: "Desbloquear o cofre" }), "the unlock screen");
  const field = page.getByLabel("Senha mestra", { exact: true });
  await field.fill(old);
  await page.getByRole("button", { name: "Desbloquear" }).click();
  await expectVisible(page.getByText("Senha mestra incorreta"), "the old password refused");
  await field.fill(next);
  await page.getByRole("button", { name: "Desbloquear" }).click();
  await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the vault opened with the new password");
}

/** The fingerprint phrase of a public key for a user id, computed here. */
function fingerprint(publicKeyB64, id) {
  const hash = createHash("sha256")
    .update("tessary-key-fingerprint-v1")
    .update(Buffer.from([0]))
    .update(id.trim().toLowerCase())
    .update(Buffer.from([0]))
    .update(Buffer.from(publicKeyB64, "base64"))
    .digest("hex");
  return hash.match(/.{4}/g).join(" ");
}

/** Reads the QR code drawn in the page's image: its SVG modules, painted into pixels and decoded. */
async function readDrawnQr(image) {
  const src = await image.getAttribute("src");
  const svg = Buffer.from(src.split(",")[1], "base64").toString("utf8");
  const side = Number(/width="(\d+)"/.exec(svg)[1]);
  const pixels = new Uint8ClampedArray(side * side * 4).fill(255);
  for (const m of svg.matchAll(/M(\d+) (\d+)h(\d+)/g)) {
    const [x, y, unit] = [Number(m[1]), Number(m[2]), Number(m[3])];
    for (let dy = 0; dy < unit; dy += 1) {
      for (let dx = 0; dx < unit; dx += 1) {
        const at = ((y + dy) * side + x + dx) * 4;
        pixels[at] = pixels[at + 1] = pixels[at + 2] = 0;
      }
    }
  }
  const code = jsQR(pixels, side, side);
  assert(code, "the drawn QR code could not be read");
  return code.data;
}

const profileAnswer = (name) => ({ Id: userId, Name: name, Email: email, EmailVerified: true, Roles: ["owner"] });
const device = (id, name, type, created, revised, identifier) => ({
  Id: id,
  Name: name,
  Type: type,
  CreationDate: created,
  RevisionDate: revised,
  Identifier: identifier,
});

/** @type {Array<[string, (ctx: any) => Promise<unknown>]>} */
export const scenarios = [
  [
    "a local vault's account pages show the vault's own sections; the master password changes and only the new one opens it",
    async ({ browser }) => {
      const { host, page, problems } = await freshPage(browser, false);
      await createVaultByCommands(page, { email, password: firstPassword });
      await reachMain(page, host);
      await openAccount(page);
      await expectVisible(page.getByText(`${email} · Cofre local`), "the role line of a local vault");
      const shown = await page.getByRole("navigation", { name: "Minha conta" }).getByRole("button").allTextContents();
      assertEqual(shown, ["Perfil", "Segurança", "Importar e exportar"], "the sections of a local vault");
      await captureScreen(page, "account-local-profile");

      await section(page, "Segurança").click();
      await expectVisible(page.getByText("Kit de recuperação"), "the recovery kit row");
      await page.getByLabel("Dica de senha (opcional)").fill("Bateria Grampo");
      await page.getByLabel("Senha mestra atual").fill(firstPassword);
      await page.getByLabel("Nova senha mestra").fill("nova senha bateria grampo");
      await page.getByLabel("Confirmar nova senha").fill("nova senha bateria grampo");
      await page.getByRole("button", { name: "Trocar a senha mestra" }).click();
      await expectVisible(page.getByText("A dica não pode conter a senha mestra"), "a hint that is a piece of the password refused");
      await page.getByLabel("Dica de senha (opcional)").fill("");
      await captureScreen(page, "account-local-security");
      await changePassword(page, firstPassword, "nova senha bateria grampo");
      await lockAndReopen(page, firstPassword, "nova senha bateria grampo");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "an account vault's pages: profile renamed, a device removed, two-step set up and removed, a recovery key, the fingerprint, the password changed",
    async ({ browser }) => {
      const { host, page, problems } = await freshPage(browser, true);
      const keys = await createAccountVaultByCommands(page, { email, password: firstPassword });
      await accountReply(page, "GET", "/api/accounts/profile", 200, profileAnswer("Ana Souza"));
      await accountReply(page, "GET", "/api/devices", 200, {
        Data: [
          device("0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "Celular da Ana", 0, "2026-01-05T10:00:00Z", "2026-02-01T10:00:00Z", "outro-1"),
          device("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "", 9, "2026-01-07T10:00:00Z", "2026-01-07T10:00:00Z", "outro-2"),
        ],
      });
      await accountReply(page, "GET", "/api/two-factor", 200, { Data: [{ Type: 0, Enabled: false }] });
      await accountReply(page, "GET", "/api/webauthn/credentials", 200, { data: [{ name: "Chave USB" }] });
      await accountReply(page, "GET", "/api/accounts/recovery-key", 200, { data: { enabled: false, createdAt: null } });
      await reachMain(page, host);
      await openAccount(page);
      await expectVisible(page.getByText(`${email} · Owner`), "the role from the account");
      await captureScreen(page, "account-profile");

      // Renamed; the server then answers the new name, and the field reads it back.
      await accountReply(page, "PUT", "/api/accounts/profile", 200, {});
      const nameField = page.getByLabel("Nome", { exact: true });
      await nameField.fill("  Ana Paula Souza ");
      await accountReply(page, "GET", "/api/accounts/profile", 200, profileAnswer("Ana Paula Souza"));
      await page.getByRole("button", { name: "Salvar" }).click();
      await expectVisible(page.getByRole("heading", { name: "Ana Paula Souza" }), "the new name in the header");
      assertEqual(
        (await accountRequests(page, "PUT", "/api/accounts/profile")).map((r) => r.body),
        [{ name: "Ana Paula Souza" }],
        "the rename sent",
      );
      await section(page, "Dispositivos").click();
      await section(page, "Perfil").click();
      assertEqual(await nameField.inputValue(), "Ana Paula Souza", "the name read back");

      // A device removed after its confirmation.
      await section(page, "Dispositivos").click();
      const unnamed = page.getByRole("button", { name: "Remover Navegador Chrome" });
      await expectVisible(unnamed, "the unnamed browser's row");
      await captureScreen(page, "account-devices");
      await accountReply(page, "DELETE", "/api/devices/1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", 200, {});
      await unnamed.click();
      const confirm = page.getByRole("dialog", { name: "Remover dispositivo" });
      await expectVisible(confirm, "the removal confirmation");
      await captureScreen(page, "account-device-remove");
      // The removal looks the device up in the list first; the list read afterwards no longer holds it.
      const phone = device("0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b", "Celular da Ana", 0, "2026-01-05T10:00:00Z", "2026-02-01T10:00:00Z", "outro-1");
      const chrome = device("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d", "", 9, "2026-01-07T10:00:00Z", "2026-01-07T10:00:00Z", "outro-2");
      await accountReply(page, "GET", "/api/devices", 200, { Data: [phone] });
      await accountReply(page, "GET", "/api/devices", 200, { Data: [phone, chrome] }, true);
      await confirm.getByRole("button", { name: "Remover", exact: true }).click();
      await confirm.waitFor({ state: "hidden" });
      await unnamed.waitFor({ state: "detached" });
      assertEqual((await accountRequests(page, "DELETE", "/api/devices/1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d")).length, 1, "the removal sent");

      // Security: the overview, and the fingerprint computed here from the account's key.
      await section(page, "Segurança").click();
      await expectVisible(page.getByText("1 de 3 proteções extras ativas"), "the overview's count");
      await until("the fingerprint", async () => /^[0-9a-f]{4}( [0-9a-f]{4}){15}$/.test((await page.getByTestId("fingerprint").textContent()) ?? ""));
      assertEqual(await page.getByTestId("fingerprint").textContent(), fingerprint(keys.PublicKey, userId), "the fingerprint");
      await captureScreen(page, "account-security-overview");

      // Two-step: the secret read from the drawn QR code, the code of this clock typed.
      const secret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
      await accountReply(page, "POST", "/api/two-factor/get-authenticator", 200, { Key: secret, Enabled: false });
      await accountReply(page, "PUT", "/api/two-factor/authenticator", 200, {});
      await page.getByRole("tab", { name: "Dois fatores" }).click();
      await page.getByRole("button", { name: "Configurar" }).click();
      let dialog = page.getByRole("dialog", { name: "Confirme com a senha mestra" });
      await dialog.getByLabel("Senha mestra").fill(firstPassword);
      await dialog.getByRole("button", { name: "Continuar" }).click();
      dialog = page.getByRole("dialog", { name: "Configurar o app autenticador" });
      const qr = dialog.getByRole("img", { name: "QR Code do app autenticador" });
      await expectVisible(qr, "the QR code");
      const address = new URL(await readDrawnQr(qr));
      const read = address.searchParams.get("secret");
      assertEqual(read, secret, "the secret in the QR code");
      await captureScreen(page, "account-two-factor-scan");
      await accountReply(page, "GET", "/api/two-factor", 200, { Data: [{ Type: 0, Enabled: true }] });
      const code = totpAt(read, Date.now());
      await dialog.getByLabel("Código").fill(`${code.slice(0, 3)} ${code.slice(3)}`);
      await dialog.getByRole("button", { name: "Ativar" }).click();
      await dialog.waitFor({ state: "hidden" });
      const enabled = (await accountRequests(page, "PUT", "/api/two-factor/authenticator")).at(-1).body;
      assertEqual({ key: enabled.key, token: enabled.token }, { key: secret, token: code }, "the key and code sent");
      await expectVisible(page.getByText("Ativo", { exact: true }), "two-step on");
      await accountReply(page, "PUT", "/api/two-factor/disable", 200, {});
      await page.getByRole("button", { name: "Desativar" }).click();
      dialog = page.getByRole("dialog", { name: "Confirme com a senha mestra" });
      await dialog.getByLabel("Senha mestra").fill(firstPassword);
      await accountReply(page, "GET", "/api/two-factor", 200, { Data: [{ Type: 0, Enabled: false }] });
      await dialog.getByRole("button", { name: "Desativar" }).click();
      await dialog.waitFor({ state: "hidden" });
      await expectVisible(page.getByRole("button", { name: "Configurar" }), "two-step off again");
      assertEqual((await accountRequests(page, "PUT", "/api/two-factor/disable")).at(-1).body.type, 0, "the provider switched off");

      // The recovery key: shown once, the dialog kept until the box is ticked.
      await accountReply(page, "POST", "/api/accounts/recovery-key", 200, {});
      await page.getByRole("tab", { name: "Chave de recuperação" }).click();
      await page.getByRole("button", { name: "Gerar chave de recuperação" }).click();
      dialog = page.getByRole("dialog", { name: "Gerar chave de recuperação" });
      await dialog.getByLabel("Senha mestra").fill(firstPassword);
      await accountReply(page, "GET", "/api/accounts/recovery-key", 200, { data: { enabled: true, createdAt: "2026-03-01T10:00:00Z" } });
      await dialog.getByRole("button", { name: "Gerar" }).click();
      const keyDialog = page.getByRole("dialog", { name: "Sua chave de recuperação" });
      await expectVisible(keyDialog, "the new key");
      // 16 random bytes in Base32 without padding, in groups of four.
      const shownKey = (await page.getByTestId("recovery-key").textContent()) ?? "";
      assert(/^[A-Z2-7]{4}(-[A-Z2-7]{4}){5}-[A-Z2-7]{2}$/i.test(shownKey), `the key's form: ${shownKey}`);
      await captureScreen(page, "account-recovery-key");
      const done = keyDialog.getByRole("button", { name: "Já guardei a chave" });
      assert(await done.isDisabled(), "the footer button before the tick");
      await page.keyboard.press("Escape");
      await expectVisible(page.getByRole("dialog", { name: "Ainda não dá para fechar" }), "the close refused before the tick");
      await page.getByRole("button", { name: "Voltar" }).click();
      await keyDialog.getByLabel("Guardei a chave em um lugar seguro").check();
      await done.click();
      await keyDialog.waitFor({ state: "hidden" });
      await expectVisible(page.getByRole("button", { name: "Gerar nova chave" }), "the key on");
      await accountReply(page, "DELETE", "/api/accounts/recovery-key", 200, {});
      await page.getByRole("button", { name: "Remover", exact: true }).click();
      dialog = page.getByRole("dialog", { name: "Remover a chave de recuperação" });
      await dialog.getByLabel("Senha mestra").fill(firstPassword);
      await accountReply(page, "GET", "/api/accounts/recovery-key", 200, { data: { enabled: false, createdAt: null } });
      await dialog.getByRole("button", { name: "Remover" }).click();
      await expectVisible(page.getByRole("button", { name: "Gerar chave de recuperação" }), "the key removed");
      assertEqual((await accountRequests(page, "DELETE", "/api/accounts/recovery-key")).length, 1, "the removal sent");

      // The password: changed on the server; the new sign-in asks for a code, so the change stands and says so.
      const next = "outra senha mestra comprida";
      await accountReply(page, "POST", "/api/accounts/password", 200, {});
      await accountReply(page, "POST", "/identity/connect/token", 400, { error: "invalid_grant", TwoFactorProviders: [0] }, true);
      await page.getByRole("tab", { name: "Senha mestra" }).click();
      await captureScreen(page, "account-password");
      await changePassword(page, firstPassword, next);
      const sync = (await hostCall(page, "app_status")).sync;
      assertEqual(
        { state: sync.state, message: sync.message },
        { state: "needs_login", message: "Senha trocada. Digite o código de verificação em duas etapas para voltar a sincronizar" },
        "the sync after the change",
      );
      assertEqual((await accountRequests(page, "POST", "/api/accounts/password")).length, 1, "the change sent");
      // The server now refuses the old password, as it would after the change.
      await accountReply(page, "POST", "/identity/connect/token", 400, { error: "invalid_grant", error_description: "invalid_username_or_password" });
      await lockAndReopen(page, firstPassword, next);
      assertEqual(problems, [], "console");
    },
  ],
];
