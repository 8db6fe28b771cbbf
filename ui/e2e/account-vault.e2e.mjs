// Someone who syncs, from the first start to the open account vault: the
// sign-in asks which workspace and then for a two-step code, the pending
// account becomes the vault, and the main frame opens. Then the session
// expires: the banner's sign-in dialog signs the vault in again (a refused
// password first, then a two-step code by e-mail), and what was typed in it
// is forgotten whenever it closes. The account-server double answers with
// keys the host makes for the account, so the vault truly opens with them.
import {
  assert,
  assertEqual,
  captureScreen,
  expectToldInToast,
  expectVisible,
  hostCall,
  openPage,
  pascal,
  secureNote,
  startHost,
  syncNowFromMenu,
  until,
} from "./harness.mjs";

const email = "ana@exemplo.com";
const password = "cavalo correto bateria grampo";
const tokenPath = "/identity/connect/token";
// What a password sign-in's body holds, and a token refresh's does not.
const passwordGrant = "grant_type=password";
const emptySync = { Profile: { Organizations: [] }, Folders: [], Collections: [], Ciphers: [], Policies: [] };

// The two scenarios are one user's story: the second starts where the first left.
const story = { host: null, context: null, page: null, problems: [], keys: null };

const reply = (page, method, path, status, body, once = false) => hostCall(page, "test_account_reply", { method, path, status, body, once });
// The next password sign-in's answer: a token refresh the program makes meanwhile
// (the notification hub reconnecting, say) reaches the same route and must not take it.
const replyToSignIn = (page, status, body) =>
  hostCall(page, "test_account_reply", { method: "POST", path: tokenPath, status, body, once: true, bodyHas: passwordGrant });

const grants = async (page) =>
  (await hostCall(page, "test_account_requests", { method: "POST", path: tokenPath })).filter((r) => String(r.body).includes(passwordGrant));

/** The header of a recorded request, names compared without regard to case. */
function header(request, name) {
  const found = Object.entries(request.headers ?? {}).find(([key]) => key.toLowerCase() === name.toLowerCase());
  return found?.[1];
}

const signedIn = (keys, access) => ({
  access_token: access,
  expires_in: 3600,
  refresh_token: `rt-${access}`,
  tenant_slug: "acme",
  ...keys,
});

/** @type {Array<[string, (ctx: any) => Promise<void>]>} */
export const scenarios = [
  [
    "an account signs in choosing its workspace and with a two-step code; the account vault opens in the main frame",
    async ({ browser }) => {
      story.host = await startHost({ accountDouble: true });
      const { context, page, problems } = await openPage(browser, story.host);
      Object.assign(story, { context, page, problems });
      await page.goto(story.host.url);
      await page.getByRole("button", { name: "Começar" }).click();
      await expectVisible(page.getByRole("heading", { name: "Onde guardar o cofre" }), "storage step");
      await page.getByRole("button", { name: "Continuar" }).click();

      await expectVisible(page.getByRole("heading", { name: "Sincronizar com a Conta Tessary?" }), "vault step");
      await page.getByRole("button", { name: "Sincronizar" }).click();

      story.keys = await hostCall(page, "test_account_keys", { email, password, iterations: 100000 });
      await reply(page, "POST", "/api/accounts/prelogin", 200, { Kdf: 0, KdfIterations: 100000 });
      await reply(page, "GET", "/api/sync", 200, emptySync);
      await reply(
        page,
        "POST",
        tokenPath,
        400,
        {
          error: "tenant_selection_required",
          memberships: [
            { id: "7d3c1f0e-8a57-4c1b-9a55-2f4f3b1f6a01", slug: "acme", name: "Acme Contabilidade" },
            { id: "7d3c1f0e-8a57-4c1b-9a55-2f4f3b1f6a02", slug: "beta-labs" },
          ],
        },
        true,
      );
      await replyToSignIn(page, 400, { error: "invalid_grant", TwoFactorProviders: [0] });

      // Typed as people type it: capitals and a trailing blank in the e-mail.
      await page.getByLabel("E-mail", { exact: true }).fill("Ana@Exemplo.com ");
      await page.getByLabel("Senha mestra", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Entrar", exact: true }).click();

      await expectVisible(page.getByText("Sua conta participa de mais de um workspace. Qual deseja usar?"), "the workspaces");
      const acme = page.getByRole("button", { name: /Acme Contabilidade/ });
      await expectVisible(acme, "the named workspace");
      // A workspace without a name shows its address in its place.
      await expectVisible(page.getByRole("button", { name: /^beta-labs\s*beta-labs$/ }), "the unnamed workspace");
      await captureScreen(page, "account-workspace-choice");
      await acme.click();

      const code = page.getByLabel("Código de verificação");
      await expectVisible(code, "the two-step code field");
      await expectVisible(page.getByText("Digite o código de 6 dígitos do app autenticador."), "the authenticator hint");
      let sent = await grants(page);
      assertEqual(sent.length, 2, "grants before the code");
      assertEqual(header(sent[0], "X-Tenant-Slug") ?? null, null, "the first grant names no workspace");
      assertEqual(header(sent[1], "X-Tenant-Slug"), "acme", "the chosen workspace");
      assert(String(sent[1].body).includes("username=ana%40exemplo.com"), `the e-mail is sent trimmed and lower-cased: ${sent[1].body}`);
      assertEqual(sent[1].body, sent[0].body, "the choice sends the same credentials again");

      await reply(page, "POST", tokenPath, 200, signedIn(story.keys, "at-1"));
      await code.fill("246 810");
      await page.getByRole("button", { name: "Verificar" }).click();

      await expectVisible(page.getByRole("button", { name: "Criar cofre sincronizado" }), "the pending-account panel");
      await expectVisible(page.getByText("A senha mestra deste cofre é a mesma da Conta Tessary."), "the panel's line");
      sent = await grants(page);
      assertEqual(sent.length, 3, "grants");
      assertEqual(header(sent[2], "X-Tenant-Slug"), "acme", "the workspace with the code");
      for (const part of ["twoFactorToken=246810", "twoFactorProvider=0", "twoFactorRemember=true"]) {
        assert(String(sent[2].body).includes(part), `the code's grant lacks ${part}: ${sent[2].body}`);
      }
      await captureScreen(page, "account-pending-vault");

      await page.getByRole("button", { name: "Criar cofre sincronizado" }).click();
      await expectVisible(page.getByRole("heading", { name: "Últimos ajustes" }), "preferences step");
      await page.getByLabel("Atalho para abrir o Tessary").selectOption({ label: "Desligado" });
      await page.getByRole("button", { name: "Concluir" }).click();

      await expectVisible(page.getByRole("button", { name: "Bloquear", exact: true }), "the main frame");
      await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the vault's content area");
      const status = await hostCall(page, "app_status");
      const profile = status.profiles.find((p) => p.id === status.unlockedProfileId);
      assert(profile, "no vault is open");
      assertEqual(
        { email: profile.email, syncEnabled: profile.syncEnabled, tenantSlug: profile.tenantSlug, setupComplete: status.setupComplete },
        { email, syncEnabled: true, tenantSlug: "acme", setupComplete: true },
        "the open vault",
      );
      assertEqual(status.pendingLogin, null, "the pending sign-in after the vault was made");
      await captureScreen(page, "account-main-frame");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "the session expires; the banner's dialog signs in again with a code by e-mail and forgets what was typed on close",
    async () => {
      const { page, problems } = story;
      assert(page && story.keys, "the account scenario did not leave an open account vault");
      // The server no longer takes the session: the sync is refused and so is the renewal.
      await reply(page, "GET", "/api/sync", 401, { error: "invalid_token" });
      await reply(page, "POST", tokenPath, 400, { error: "invalid_grant" });
      await page.getByRole("button", { name: /^Menu da conta de / }).click();
      await page.getByRole("menuitem", { name: "Sincronizar agora" }).click();

      const expired = page.getByText(
        "A sessão da Conta Tessary expirou. Entre de novo para voltar a sincronizar (o cofre local continua funcionando).",
      );
      await expectVisible(expired, "the expired sign-in banner");
      assertEqual((await hostCall(page, "app_status")).sync.state, "needs_login", "sync state");
      await captureScreen(page, "banner-session-expired");

      const banner = page.locator(".ts-banner", { has: expired });
      const openDialog = async () => {
        await banner.getByRole("button", { name: "Entrar", exact: true }).click();
        const dialog = page.getByRole("dialog", { name: "Entrar na Conta Tessary" });
        await expectVisible(dialog, "the sign-in dialog");
        return dialog;
      };
      const closeDialog = async (dialog) => {
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "hidden" });
      };

      // A refused password shows the server's refusal in the dialog.
      let dialog = await openDialog();
      await captureScreen(page, "relogin");
      await replyToSignIn(page, 400, { error: "invalid_grant", error_description: "invalid_username_or_password" });
      await dialog.getByLabel("Senha mestra", { exact: true }).fill("não é a senha certa");
      await dialog.getByRole("button", { name: "Entrar", exact: true }).click();
      await expectVisible(dialog.getByRole("alert"), "the refused password's message");
      await captureScreen(page, "relogin-refused");
      await closeDialog(dialog);
      dialog = await openDialog();
      assertEqual(await dialog.getByLabel("Senha mestra", { exact: true }).inputValue(), "", "the password after a close");
      assertEqual(await dialog.getByRole("alert").count(), 0, "the old refusal after a close");

      // The account asks for a code by e-mail; closing forgets the password and the code field.
      await replyToSignIn(page, 400, { error: "invalid_grant", TwoFactorProviders: [1] });
      await dialog.getByLabel("Senha mestra", { exact: true }).fill(password);
      await dialog.getByRole("button", { name: "Entrar", exact: true }).click();
      const code = dialog.getByLabel("Código de verificação");
      await expectVisible(code, "the code field");
      await expectVisible(dialog.getByText("Código enviado por e-mail."), "the e-mail code hint");
      assertEqual(await dialog.getByLabel("Senha mestra", { exact: true }).inputValue(), password, "the password stays typed");
      await code.fill("135790");
      await captureScreen(page, "relogin-two-step");
      await closeDialog(dialog);
      dialog = await openDialog();
      assertEqual(await dialog.getByLabel("Senha mestra", { exact: true }).inputValue(), "", "the password after a close");
      assertEqual(await dialog.getByLabel("Código de verificação").count(), 0, "the code field after a close");

      await replyToSignIn(page, 400, { error: "invalid_grant", TwoFactorProviders: [1] });
      await dialog.getByLabel("Senha mestra", { exact: true }).fill(password);
      await dialog.getByRole("button", { name: "Entrar", exact: true }).click();
      await expectVisible(code, "the code field again");
      const before = (await grants(page)).length;
      await code.fill("12345");
      await dialog.getByRole("button", { name: "Entrar", exact: true }).click();
      await expectVisible(dialog.getByText("O código tem de 6 a 8 números"), "the code-length message");
      assertEqual((await grants(page)).length, before, "grants after a short code");

      // The server takes the code; the sync runs again and succeeds.
      await reply(page, "POST", tokenPath, 200, signedIn(story.keys, "at-2"));
      await reply(page, "GET", "/api/sync", 200, emptySync);
      await code.fill("135790");
      await dialog.getByRole("button", { name: "Entrar", exact: true }).click();
      await dialog.waitFor({ state: "hidden" });
      await expired.waitFor({ state: "hidden" });
      await until("the sync resumed", async () => (await hostCall(page, "app_status")).sync.state === "ok");
      await expectToldInToast(page, "Sincronização retomada");
      const last = (await grants(page)).at(-1);
      for (const part of ["twoFactorToken=135790", "twoFactorProvider=1", "twoFactorRemember=true"]) {
        assert(String(last.body).includes(part), `the code's grant lacks ${part}: ${last.body}`);
      }
      const syncs = await hostCall(page, "test_account_requests", { method: "GET", path: "/api/sync" });
      assertEqual(header(syncs.at(-1), "Authorization"), "Bearer at-2", "the sync after the sign-in uses the new session");
      assertEqual((await hostCall(page, "app_status")).sync.state, "ok", "sync state");
      await captureScreen(page, "relogin-resumed");
      assertEqual(problems, [], "console");
    },
  ],
  [
    "an item changed here and on the server at once shows the conflicts banner, which stays after Resolver while the conflict lasts",
    async () => {
      const { page, problems } = story;
      assert(page && story.keys, "the sign-in scenarios did not leave an open account vault");
      // Each returns once the host has answered the sync it started.
      const syncNow = () => syncNowFromMenu(page);
      const note = secureNote;
      const saved = await hostCall(page, "vault_save", { id: null, input: { data: note("Contrato"), folderId: null, relocate: false } });

      // The first push reaches a server that takes nothing; the item waits.
      await reply(page, "POST", "/api/ciphers", 503, { message: "indisponível" });
      await syncNow();
      const posted = await until("the first push", async () => {
        const sent = await hostCall(page, "test_account_requests", { method: "POST", path: "/api/ciphers" });
        return sent.length > 0 ? sent : null;
      });
      // The server keeps what was sent, under its own id and revision.
      const serverId = "5b0e7a52-3c1d-4f6e-9a8b-0c1d2e3f4a5b";
      const serverItem = { ...pascal(posted[0].body), Id: serverId, RevisionDate: "2026-01-02T03:04:05.000Z", Edit: true };
      await reply(page, "POST", "/api/ciphers", 200, serverItem);
      await reply(page, "GET", "/api/sync", 200, { ...emptySync, Ciphers: [serverItem] });
      await syncNow();
      await expectVisible(page.getByText(/^Sincronizado/), "a good sync");
      const list = async () => hostCall(page, "vault_list");
      await until("the item synced under the server's id", async () =>
        (await list()).items.some((i) => i.id === serverId && i.syncState === "synced"),
      );
      assert(saved.id !== serverId, "the item had the server's id before its push");

      // Changed here; the server has changed it too and refuses the update.
      await hostCall(page, "vault_save", { id: serverId, input: { data: note("Contrato assinado"), folderId: null, relocate: false } });
      await reply(page, "PUT", `/api/ciphers/${serverId}`, 409, { error: "CIPHER_CONFLICT" });
      await syncNow();
      const banner = page.getByText("1 item foi alterado aqui e em outro dispositivo ao mesmo tempo.");
      await expectVisible(banner, "the conflicts banner");
      assertEqual((await list()).conflicts, 1, "conflicts");
      await captureScreen(page, "banner-conflicts");
      const resolve = page.locator(".ts-banner", { has: banner }).getByRole("button", { name: "Resolver" });
      await resolve.click();
      // The notice stays until a reload of the vault list reports no conflict.
      await expectVisible(banner, "the conflicts banner after Resolver");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.context?.close();
  await story.host?.stop();
  Object.assign(story, { host: null, context: null, page: null, problems: [], keys: null });
}
