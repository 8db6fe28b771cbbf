// The workspace page and the overview against the double, as an owner: a
// save that changes only the language keeps the logos uploaded through the
// web vault; an IP restriction that includes this computer's address is
// saved, one that leaves it out warns first; the overview shows its figures,
// its checklist and the recent events.
import { accountReply, accountRequests, assertEqual, expectVisible } from "./harness.mjs";
import { expectToast, member, openAdminView, openConsole } from "./admin-support.mjs";
import { captureQuiet } from "./items-support.mjs";

const story = { console: null };

const branding = {
  brandName: "Cofre Acme",
  colors: { primary: "#2a31d8" },
  scope: "app-only",
  logo: "https://cdn.acme.com/logo.png",
  logoDark: "https://cdn.acme.com/logo-dark.svg",
};
const tenant = { name: "Acme Ltda", slug: "acme", settings: { branding } };
const ipPath = "/api/tenant/ip-restriction";

export const scenarios = [
  [
    "an owner changes only the language and the logos stay on the server",
    async ({ browser }) => {
      story.console = await openConsole(browser);
      const { page } = story.console;
      await accountReply(page, "GET", "/api/tenant", 200, { data: tenant });
      await accountReply(page, "GET", ipPath, 200, { data: { enabled: false, entries: [], currentIp: "203.0.113.7" } });
      await openAdminView(page, "Workspace");
      await expectVisible(page.getByLabel("Nome do workspace"), "the form");
      assertEqual(await page.getByLabel("Nome do workspace").inputValue(), "Acme Ltda", "the name");
      await captureQuiet(page, "admin-workspace");

      await accountReply(page, "PUT", "/api/tenant", 200, { data: tenant });
      await accountReply(page, "PUT", "/api/accounts/profile", 200, {});
      await page.getByLabel("Idioma da conta").selectOption("es");
      await page.getByRole("button", { name: "Salvar configurações" }).click();
      await expectToast(page, "Configurações salvas");
      const [update] = (await accountRequests(page, "PUT", "/api/tenant")).map((r) => r.body);
      assertEqual(update.settings.branding.logo, branding.logo, "the logo sent back");
      assertEqual(update.settings.branding.logoDark, branding.logoDark, "the dark logo sent back");
      assertEqual(update.settings.branding.colors, branding.colors, "the colours");
      assertEqual(
        (await accountRequests(page, "PUT", "/api/accounts/profile")).map((r) => r.body),
        [{ culture: "es" }],
        "the language",
      );
    },
  ],
  [
    "an IP restriction that includes this computer is saved, and one that leaves it out warns",
    async () => {
      const { page } = story.console;
      const panel = page.locator("section").filter({ has: page.getByRole("switch", { name: "Ativar restrição por IP" }) });
      await panel.getByRole("switch", { name: "Ativar restrição por IP" }).click();
      await panel.getByLabel("IP ou CIDR").fill("198.51.100.0/24");
      await panel.getByRole("button", { name: "Adicionar", exact: true }).click();
      await expectVisible(panel.getByRole("alert").filter({ hasText: "Seu IP atual não está em nenhuma faixa." }), "the lock-out warning");
      await captureQuiet(page, "admin-workspace-ip-warning");

      await panel.getByLabel("IP ou CIDR").fill(" 203.0.113.0/24 ");
      await panel.getByLabel("Rótulo (opcional)").press("Enter");
      await expectVisible(panel.getByRole("list", { name: "Faixas permitidas" }).getByText("203.0.113.0/24"), "the added range");
      assertEqual(await panel.getByRole("alert").count(), 0, "warnings with the address covered");
      const entries = [{ cidr: "198.51.100.0/24" }, { cidr: "203.0.113.0/24" }];
      await accountReply(page, "PUT", ipPath, 200, { data: { enabled: true, entries } });
      await panel.getByRole("button", { name: "Salvar restrição" }).click();
      await expectToast(page, "Restrição por IP salva");
      assertEqual(
        (await accountRequests(page, "PUT", ipPath)).map((r) => r.body),
        [{ enabled: true, entries }],
        "the restriction sent",
      );
      await expectVisible(panel.getByText("Esta seção tem salvamento próprio."), "nothing unsaved after the save");
    },
  ],
  [
    "the overview shows the workspace's figures, the owner's checklist and the recent events",
    async () => {
      const { page, problems } = story.console;
      await accountReply(page, "GET", "/api/tenant/stats", 200, { data: { members: 3, organizations: 2 } });
      await accountReply(page, "GET", "/api/tenant/members", 200, { data: [member(1), member(2), member(3, { status: "deactivated" })] });
      await accountReply(page, "GET", "/api/tenant/invites", 200, { data: [{ id: "i1", email: "novo@acme.com", roleId: "r", roleName: "member" }] });
      await accountReply(page, "POST", "/api/tenant/audit-log/search", 200, {
        data: [
          { id: "e1", category: "Membros", label: "Membro convidado", userName: "", userEmail: "", date: new Date().toISOString() },
          { id: "e2", category: "Políticas", label: "Política alterada", userName: "Ana", userEmail: "", date: new Date().toISOString() },
          { id: "e3", category: "Cofre", label: "Item criado", userName: "Ana", userEmail: "", date: new Date().toISOString() },
        ],
        meta: { total: 3 },
      });
      await accountReply(page, "GET", "/api/tenant/policies", 200, { Data: [{ Type: 0, Enabled: true }] });
      // Single sign-on does not answer: its row says so instead of vanishing.
      await accountReply(page, "GET", "/api/tenant/sso", 500, { message: "falhou" });
      await openAdminView(page, "Visão geral", "Acme Ltda");
      await expectVisible(page.getByText("1 convite(s) pendente(s) · 1 desativado(s)"), "the members card");
      await expectVisible(page.getByText("2 de 5 passos concluídos"), "the checklist's count");
      await expectVisible(page.getByText("Não foi possível verificar agora."), "the unavailable row");
      await expectVisible(page.getByText("Sistema"), "an event without a person");
      // Each recent event carries its category's icon, as the audit log draws it.
      const kinds = await page
        .locator(".ts-admin-access .ts-category-icon")
        .evaluateAll((icons) => icons.map((icon) => [icon.getAttribute("title"), icon.getAttribute("data-kind")]));
      assertEqual(
        kinds,
        [
          ["Membros", "members"],
          ["Políticas", "policy"],
          ["Cofre", "vault"],
        ],
        "the recent events' icons",
      );
      await captureQuiet(page, "admin-overview");
      await page.getByRole("button", { name: /^Membros ativos/ }).click();
      await expectVisible(page.getByRole("heading", { name: "Membros", exact: true }), "the members page from the card");
      assertEqual(problems, [], "console");
    },
  ],
];

export async function teardown() {
  await story.console?.close();
  story.console = null;
}
