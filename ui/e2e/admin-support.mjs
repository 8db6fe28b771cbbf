// The administration console's scenarios share this: an account vault on a
// host of their own, signed in against the double, whose profile gives the
// account the roles asked for, with the console's lists scripted.
import { accountReply, createAccountVaultByCommands, expectVisible, hostCall, openPage, startHost } from "./harness.mjs";

export const ids = {
  ownerRole: "a1b2c3d4-0000-4000-8000-000000000001",
  adminRole: "a1b2c3d4-0000-4000-8000-000000000002",
  memberRole: "a1b2c3d4-0000-4000-8000-000000000003",
  org: "0c9a3f2e-6b1d-4e8a-9f70-1a2b3c4d5e6f",
};

export const roles = [
  { id: ids.ownerRole, name: "owner", isSystem: true, permissions: [] },
  { id: ids.adminRole, name: "admin", isSystem: true, permissions: [] },
  { id: ids.memberRole, name: "member", isSystem: true, permissions: [] },
];

/** A workspace member as GET /api/tenant/members lists it. */
export const member = (n, over = {}) => ({
  memberId: `e0000000-0000-4000-8000-00000000000${n}`,
  userId: `d0000000-0000-4000-8000-00000000000${n}`,
  name: "",
  email: `p${n}@acme.com`,
  roles: [{ id: ids.memberRole, name: "member" }],
  status: "active",
  emailVerified: true,
  source: "tenant",
  orgs: [],
  ...over,
});

/** A started host with an open account vault whose profile holds `roles`; the page shows the main frame. */
export async function openConsole(browser, { roles: accountRoles = ["owner"] } = {}) {
  const host = await startHost({ accountDouble: true });
  const { context, page, problems } = await openPage(browser, host);
  await page.goto(host.url);
  await createAccountVaultByCommands(page);
  await accountReply(page, "GET", "/api/accounts/profile", 200, { Roles: accountRoles, Culture: "pt-BR" });
  // The syncs that follow are refused, so what this computer holds stays as made.
  await accountReply(page, "GET", "/api/sync", 503, { message: "indisponível" });
  await page.reload();
  await expectVisible(page.getByText("Selecione um item para ver os detalhes."), "the vault's content area");
  return {
    host,
    context,
    page,
    problems,
    async close() {
      await context.close();
      await host.stop();
    },
  };
}

export const nav = (page) => page.getByRole("navigation", { name: "Principal" });

/** Opens a console page from the sidebar and waits for its heading. */
export async function openAdminView(page, entry, heading = entry) {
  await nav(page).getByRole("button", { name: entry, exact: true }).click();
  await expectVisible(page.getByRole("heading", { name: heading, exact: true }), `the page ${heading}`);
}

/** The organization the signed-in owner made here, so the vault holds its key. */
export async function makeOrganization(page, name = "Acme") {
  await accountReply(page, "POST", "/api/organizations", 200, { Id: ids.org, Name: name });
  await hostCall(page, "organization_create", { name });
}

export const toast = (page, text) => page.locator(".ts-toast").filter({ hasText: text }).first();
export const expectToast = (page, text) => expectVisible(toast(page, text), `the toast ${text}`);
