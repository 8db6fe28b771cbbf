// The roles, policies and single sign-on pages against the double, as an
// owner: a custom role created (and the one created selected, not an older
// one of the same name), edited and deleted; a policy switched and read back;
// single sign-on saved and tested against a discovery document the double
// serves on loopback; a SCIM token issued behind a guarded dialog and revoked.
import { accountReply, accountRequests, assert, assertEqual, clipboard, expectVisible, until } from "./harness.mjs";
import { expectToast, ids, member, nav, openAdminView, openConsole, roles } from "./admin-support.mjs";
import { captureQuiet } from "./items-support.mjs";

const story = { console: null };

const permissions = [
  { id: "f0000000-0000-4000-8000-000000000001", resource: "user", action: "read", description: "Ver membros" },
  { id: "f0000000-0000-4000-8000-000000000002", resource: "user", action: "update" },
  { id: "f0000000-0000-4000-8000-000000000003", resource: "audit", action: "read" },
  { id: "f0000000-0000-4000-8000-000000000004", resource: "audit", action: "export" },
];
const olderRole = { id: "c0000000-0000-4000-8000-000000000001", name: "Suporte", description: "Antigo", isSystem: false, permissions: [] };
const newRole = {
  id: "c0000000-0000-4000-8000-000000000002",
  name: "Suporte",
  description: "Nível 1",
  isSystem: false,
  permissions: [{ resource: "user", action: "read" }],
};
const adminWithPerms = {
  ...roles[1],
  permissions: [
    { resource: "user", action: "read" },
    { resource: "audit", action: "read" },
  ],
};

const editor = (page) => page.getByRole("region", { name: "Editor do papel" });

export const scenarios = [
  [
    "an owner creates a custom role, finds the created one selected, edits it and deletes it",
    async ({ browser }) => {
      story.console = await openConsole(browser);
      const { page } = story.console;
      await accountReply(page, "GET", "/api/tenant/roles", 200, { data: [adminWithPerms, olderRole] });
      await accountReply(page, "GET", "/api/tenant/permissions", 200, { data: permissions });
      await accountReply(page, "GET", "/api/tenant/members", 200, { data: [member(1, { roles: [{ id: newRole.id, name: "Suporte" }] })] });
      await openAdminView(page, "Papéis", "Papéis e permissões");
      await expectVisible(editor(page).getByRole("button", { name: "Duplicar como papel próprio" }), "the system role's editor");
      assert(await editor(page).getByLabel("Membros: Ver").isDisabled(), "a system role's box is enabled");
      await captureQuiet(page, "admin-roles");

      await page.getByRole("button", { name: "Novo papel" }).click();
      await editor(page).getByLabel("Nome").fill("  Suporte  ");
      await editor(page).getByLabel("Descrição").fill("Nível 1");
      await editor(page).getByLabel("Membros: Ver").check();
      // The server answers with the new role; the list then holds it after an older one of the same name.
      await accountReply(page, "POST", "/api/tenant/roles", 200, { data: newRole });
      await accountReply(page, "GET", "/api/tenant/roles", 200, { data: [adminWithPerms, olderRole, newRole] });
      await editor(page).getByRole("button", { name: "Criar papel" }).click();
      await expectToast(page, "Papel criado");
      await expectVisible(editor(page).getByRole("button", { name: "Salvar" }), "the created role in the editor");
      assertEqual(await editor(page).getByLabel("Descrição").inputValue(), "Nível 1", "the role selected after creation");
      const created = await accountRequests(page, "POST", "/api/tenant/roles");
      assertEqual(
        created.map((r) => r.body),
        [{ name: "Suporte", description: "Nível 1", permissionIds: [permissions[0].id] }],
        "the creation",
      );

      await editor(page).getByLabel("Descrição").fill("Nível 2");
      await editor(page).getByLabel("Auditoria: export").check();
      await accountReply(page, "PUT", `/api/tenant/roles/${newRole.id}`, 200, {});
      await editor(page).getByRole("button", { name: "Salvar" }).click();
      await expectToast(page, "Papel salvo");
      assertEqual(
        (await accountRequests(page, "PUT", `/api/tenant/roles/${newRole.id}`)).map((r) => r.body),
        [{ name: "Suporte", description: "Nível 2", permissionIds: [permissions[0].id, permissions[3].id] }],
        "the edit",
      );

      await accountReply(page, "DELETE", `/api/tenant/roles/${newRole.id}`, 200, {});
      await editor(page).getByRole("button", { name: "Excluir" }).click();
      const dialog = page.getByRole("dialog", { name: "Excluir o papel “Suporte”?" });
      await expectVisible(
        dialog.getByText("1 pessoa(s) com este papel ficam sem papel no workspace — atribua outro a elas em Membros."),
        "the deletion question",
      );
      await dialog.getByRole("button", { name: "Excluir" }).click();
      await expectToast(page, "Papel excluído");
      assertEqual((await accountRequests(page, "DELETE", `/api/tenant/roles/${newRole.id}`)).length, 1, "deletions");
    },
  ],
  [
    "an owner switches a policy on and reads it back after a reload",
    async () => {
      const { page } = story.console;
      await accountReply(page, "GET", "/api/tenant/policies", 200, { Data: [{ Type: 1, Enabled: true }] });
      await openAdminView(page, "Políticas");
      await expectVisible(page.getByText("1 de 10 ativas"), "the counter");
      await accountReply(page, "PUT", "/api/tenant/policies/0", 200, { Type: 0, Enabled: true });
      await page.getByRole("switch", { name: "2FA obrigatório" }).click();
      await expectToast(page, "Política ativada");
      assertEqual(
        (await accountRequests(page, "PUT", "/api/tenant/policies/0")).map((r) => r.body),
        [{ enabled: true }],
        "the save",
      );
      await expectVisible(page.getByText("2 de 10 ativas"), "the counter after the save");
      await captureQuiet(page, "admin-policies");

      await accountReply(page, "GET", "/api/tenant/policies", 200, {
        Data: [
          { Type: 0, Enabled: true },
          { Type: 1, Enabled: true },
        ],
      });
      await openAdminView(page, "Membros");
      await openAdminView(page, "Políticas");
      await until(
        "the switch read back on",
        async () => (await page.getByRole("switch", { name: "2FA obrigatório" }).getAttribute("aria-checked")) === "true",
      );
    },
  ],
  [
    "an owner saves single sign-on and tests it against a discovery document on loopback",
    async () => {
      const { page, host } = story.console;
      const authority = `${host.accountServer}/oidc/acme`;
      await accountReply(page, "GET", "/api/tenant/sso", 200, { Enabled: false, CallbackUrl: "https://conta.tessary.com.br/sso/callback" });
      await accountReply(page, "GET", "/oidc/acme/.well-known/openid-configuration", 200, {
        issuer: authority,
        authorization_endpoint: `${authority}/auth`,
        token_endpoint: `${authority}/token`,
      });
      await openAdminView(page, "SSO e SCIM", "SSO e SCIM Beta");
      await expectVisible(page.getByText("SSO ainda não configurado"), "the status card");
      await page.getByLabel("Identificador SSO").fill("acme");
      await page.getByLabel("Authority URL").fill(authority);
      await page.getByLabel("Client ID").fill("tessary-desktop");
      await page.getByLabel("Client Secret").fill("s3gredo-do-cliente");
      await page.getByRole("button", { name: "Testar conexão" }).click();
      await expectVisible(page.getByText(`Provedor respondeu: ${authority}`), "the provider's issuer");
      await captureQuiet(page, "admin-sso");

      await page.getByRole("switch", { name: "SSO habilitado" }).click();
      assertEqual((await accountRequests(page, "POST", "/api/tenant/sso")).length, 0, "saves by the switch of an unconfigured sign-on");
      await accountReply(page, "POST", "/api/tenant/sso", 200, {});
      const configured = {
        Enabled: true,
        CallbackUrl: "https://conta.tessary.com.br/sso/callback",
        Data: { Authority: authority, ClientId: "tessary-desktop", ClientSecret: "***", SsoIdentifier: "acme" },
      };
      await accountReply(page, "GET", "/api/tenant/sso", 200, configured);
      await page.getByRole("button", { name: "Salvar", exact: true }).click();
      await expectToast(page, "SSO salvo e habilitado");
      assertEqual(
        (await accountRequests(page, "POST", "/api/tenant/sso")).map((r) => r.body),
        [{ enabled: true, authority, clientId: "tessary-desktop", clientSecret: "s3gredo-do-cliente", ssoIdentifier: "acme" }],
        "the save",
      );
      await expectVisible(page.getByText("SSO configurado via OIDC"), "the configured status");
      assertEqual(await page.getByLabel("Client Secret").inputValue(), "••••••••", "the stored secret's mask");
    },
  ],
  [
    "an owner issues a SCIM token behind a guarded dialog and revokes it",
    async () => {
      const { page, problems } = story.console;
      const scim = `/api/organizations/${ids.org}/scim`;
      await accountReply(page, "GET", "/api/organizations", 200, { Data: [{ Id: ids.org, Name: "Acme", Type: 0, Status: 2 }] });
      await accountReply(page, "GET", scim, 200, { HasToken: false });
      await accountReply(page, "POST", `${scim}/token`, 200, { Token: "scim_tok_5f2c9a" });
      await page.getByRole("tab", { name: "Provisionamento (SCIM)" }).click();
      await expectVisible(page.getByText("Sem token: o provedor ainda não provisiona usuários aqui."), "the organization without token");
      await accountReply(page, "GET", scim, 200, { HasToken: true });
      await page.getByRole("button", { name: "Gerar token" }).click();
      const dialog = page.getByRole("dialog", { name: "Token SCIM" });
      await expectVisible(dialog.getByText("scim_tok_5f2c9a"), "the token");
      await page.keyboard.press("Escape");
      await expectVisible(page.getByRole("dialog", { name: "Fechar sem guardar?" }), "the question before losing the token");
      await page.getByRole("button", { name: "Voltar" }).click();
      await captureQuiet(page, "admin-scim-token");
      await dialog.getByRole("button", { name: "Copiar token" }).click();
      await until("the token copied", async () => (await clipboard(page)) === "scim_tok_5f2c9a");
      await dialog.getByRole("button", { name: "Já guardei" }).click();
      await dialog.waitFor({ state: "detached" });

      await expectVisible(page.getByText("Token ativo · último uso ainda não usado"), "the active token");
      await accountReply(page, "DELETE", scim, 200, {});
      await accountReply(page, "GET", scim, 200, { HasToken: false });
      await page.getByRole("button", { name: "Revogar" }).click();
      await expectToast(page, "Token SCIM revogado");
      assertEqual((await accountRequests(page, "DELETE", scim)).length, 1, "revocations");
      await expectVisible(nav(page).getByRole("button", { name: "Workspace", exact: true }), "the owner's entries");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.console?.close();
  story.console = null;
}
