// The members page against the double, as an owner: invitations where one
// address is refused and only that one is sent again, a role change, a
// confirmation by fingerprint refused when the key changes in between and
// accepted when it does not, and a deactivation that asks first.
import { generateKeyPairSync } from "node:crypto";
import { accountReply, accountRequests, assert, assertEqual, expectVisible, until } from "./harness.mjs";
import { expectToast, ids, makeOrganization, member, nav, openAdminView, openConsole, roles } from "./admin-support.mjs";
import { captureQuiet } from "./items-support.mjs";

const story = { console: null };

const publicKey = () => generateKeyPairSync("rsa", { modulusLength: 2048 }).publicKey.export({ type: "spki", format: "der" }).toString("base64");

const ana = member(1, { name: "Ana Lima", email: "ana@exemplo.com", roles: [{ id: ids.ownerRole, name: "owner" }] });
const bruno = member(2, {
  name: "Bruno Reis",
  email: "bruno@acme.com",
  orgs: [{ orgId: ids.org, ouId: "b0000000-0000-4000-8000-000000000002", orgName: "Acme", status: 1 }],
});
const carla = member(3, { name: "Carla Dias", email: "carla@acme.com" });
const invitePath = "/api/tenant/members/invite";
const keyPath = `/api/organizations/${ids.org}/users/${bruno.orgs[0].ouId}/public-key`;
const confirmPath = `/api/organizations/${ids.org}/users/${bruno.orgs[0].ouId}/confirm`;

async function scriptLists(page) {
  await accountReply(page, "GET", "/api/tenant/members", 200, { data: [ana, bruno, carla] });
  await accountReply(page, "GET", "/api/tenant/invites", 200, { data: [] });
  await accountReply(page, "GET", "/api/tenant/roles", 200, { data: roles });
  await accountReply(page, "GET", "/api/organizations", 200, { Data: [{ Id: ids.org, Name: "Acme", Type: 0, Status: 2 }] });
}

const rowMenu = async (page, email, entry) => {
  await page.getByRole("button", { name: `Ações de ${email}` }).click();
  await page.getByRole("menuitem", { name: entry }).click();
};

export const scenarios = [
  [
    "a member without administrator roles is offered no console entry",
    async ({ browser }) => {
      const plain = await openConsole(browser, { roles: ["member"] });
      try {
        await expectVisible(nav(plain.page).getByRole("button", { name: "Todos os itens" }), "the sidebar");
        assertEqual(await nav(plain.page).getByText("Administração").count(), 0, "administration section");
        for (const label of ["Visão geral", "Membros", "Papéis", "Políticas", "SSO e SCIM", "Workspace"]) {
          assertEqual(await nav(plain.page).getByRole("button", { name: label, exact: true }).count(), 0, `entry ${label}`);
        }
      } finally {
        await plain.close();
      }
    },
  ],
  [
    "an owner invites three addresses, the second is refused, and sending again invites only that one",
    async ({ browser }) => {
      story.console = await openConsole(browser);
      const { page } = story.console;
      await makeOrganization(page);
      await scriptLists(page);
      await openAdminView(page, "Membros");
      await expectVisible(page.getByRole("cell", { name: /Bruno Reis/ }), "the member list");
      await captureQuiet(page, "admin-members");

      await accountReply(page, "POST", invitePath, 200, {}, true);
      await accountReply(page, "POST", invitePath, 400, { message: "Este e-mail já tem um convite pendente" }, true);
      await accountReply(page, "POST", invitePath, 200, {}, true);
      await page.getByRole("button", { name: "Convidar", exact: true }).click();
      const panel = page.getByRole("dialog", { name: "Convidar membro" });
      await panel.getByLabel("E-mails").fill("Um@acme.com; dois@acme.com, tres@acme.com um@acme.com");
      await panel.getByRole("radio", { name: /Admin/ }).check();
      await panel.getByRole("button", { name: "Enviar convite" }).click();
      await expectVisible(panel.getByRole("alert").filter({ hasText: "dois@acme.com:" }), "the refused address");
      await expectToast(page, "Parte dos convites foi enviada");
      assertEqual(await panel.getByLabel("E-mails").inputValue(), "dois@acme.com", "what is left to send");
      await captureQuiet(page, "admin-members-invite");

      await accountReply(page, "POST", invitePath, 200, {});
      await panel.getByRole("button", { name: "Enviar convite" }).click();
      await expectToast(page, "Convite enviado");
      await panel.waitFor({ state: "detached" });
      const sent = (await accountRequests(page, "POST", invitePath)).map((r) => r.body);
      assertEqual(
        sent.map((b) => [b.email, b.roleId]),
        [
          ["um@acme.com", ids.adminRole],
          ["dois@acme.com", ids.adminRole],
          ["tres@acme.com", ids.adminRole],
          ["dois@acme.com", ids.adminRole],
        ],
        "invitations sent",
      );
    },
  ],
  [
    "an owner changes a member's role",
    async () => {
      const { page } = story.console;
      const path = `/api/tenant/members/${carla.memberId}/role`;
      await accountReply(page, "PUT", path, 200, {});
      await rowMenu(page, carla.email, "Trocar papel");
      const dialog = page.getByRole("dialog", { name: "Papel de Carla Dias" });
      await expectVisible(dialog, "the role dialog");
      await dialog.getByRole("button", { name: /^Admin/ }).click();
      await expectToast(page, "Papel alterado para Admin");
      assertEqual(
        (await accountRequests(page, "PUT", path)).map((r) => r.body),
        [{ roleId: ids.adminRole }],
        "role change",
      );
    },
  ],
  [
    "a confirmation is refused when the key changed after its fingerprint was shown, and goes through when it did not",
    async () => {
      const { page } = story.console;
      const shown = publicKey();
      await accountReply(page, "GET", keyPath, 200, { data: { publicKey: shown } }, true);
      await accountReply(page, "GET", keyPath, 200, { data: { publicKey: publicKey() } }, true);
      await accountReply(page, "POST", confirmPath, 200, {});
      await rowMenu(page, bruno.email, "Confirmar acesso (Acme)");
      const dialog = page.getByRole("dialog", { name: "Confirmar Bruno Reis" });
      await expectVisible(dialog, "the confirmation dialog");
      const phrase = (await dialog.getByLabel("Impressão digital", { exact: true }).textContent()).trim();
      assert(phrase.length > 10, "no fingerprint shown");
      const confirm = dialog.getByRole("button", { name: "Confirmar acesso" });
      assert(await confirm.isDisabled(), "confirm is enabled before the tick");
      await dialog.getByLabel("Conferi com a pessoa: a impressão digital é a mesma").check();
      await captureQuiet(page, "admin-members-confirm");

      await confirm.click();
      await expectVisible(page.locator(".ts-toast-error").first(), "the refusal");
      assertEqual((await accountRequests(page, "POST", confirmPath)).length, 0, "confirmations sent with a changed key");
      await expectVisible(dialog, "the dialog after the refusal");

      await accountReply(page, "GET", keyPath, 200, { data: { publicKey: shown } });
      await confirm.click();
      await expectToast(page, "Acesso confirmado em Acme");
      await dialog.waitFor({ state: "detached" });
      const confirmed = await accountRequests(page, "POST", confirmPath);
      assertEqual(confirmed.length, 1, "confirmations");
      assert(typeof confirmed[0].body?.key === "string" && confirmed[0].body.key.length > 0, "the wrapped key");
    },
  ],
  [
    "deactivating a member asks first",
    async () => {
      const { page, problems } = story.console;
      const path = `/api/tenant/members/${carla.memberId}/deactivate`;
      await accountReply(page, "PUT", path, 200, {});
      await rowMenu(page, carla.email, "Desativar (encerra as sessões)");
      const dialog = page.getByRole("dialog", { name: "Desativar Carla Dias?" });
      await expectVisible(dialog, "the deactivation question");
      assertEqual((await accountRequests(page, "PUT", path)).length, 0, "deactivations before the answer");
      await dialog.getByRole("button", { name: "Desativar", exact: true }).click();
      await expectToast(page, "Membro desativado — sessões encerradas");
      await until("the deactivation request", async () => (await accountRequests(page, "PUT", path)).length === 1);
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.console?.close();
  story.console = null;
}
