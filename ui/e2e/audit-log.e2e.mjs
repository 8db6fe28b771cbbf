// The administration audit log of an owner's account vault, against the
// account-server double: filtered by category and date, paged, and exported
// to CSV through the scripted save dialog; the file read back holds exactly
// the events the double served, formula cells neutralised, although the
// answers carry no total and the first page is full.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  accountReply,
  accountRequests,
  assert,
  assertEqual,
  captureScreen,
  createAccountVaultByCommands,
  expectVisible,
  openPage,
  queueDialog,
  startHost,
  until,
} from "./harness.mjs";

const searchPath = "/api/tenant/audit-log/search";
const hosts = [];

export async function teardown() {
  for (const host of hosts.splice(0)) await host.stop();
}

const base = Date.now() - 60_000;
/** Event n of the log, newest first, one minute apart. */
const event = (n, label = `Evento ${n}`, category = "Cofre") => ({
  id: `ev-${n}`,
  date: new Date(base - n * 60_000).toISOString(),
  type: 1000,
  label,
  category,
  userName: n % 3 === 0 ? null : "Ana Souza",
  userEmail: n % 3 === 0 ? null : "ana@exemplo.com",
  ipAddress: "10.0.0.7",
  deviceType: 8,
  metadata: { item: `Item ${n}` },
});
const events = (from, count) => Array.from({ length: count }, (_, i) => event(from + i));

/** The last search body the double received. */
async function lastSearch(page) {
  return (await accountRequests(page, "POST", searchPath)).at(-1)?.body;
}

/** @type {Array<[string, (ctx: any) => Promise<unknown>]>} */
export const scenarios = [
  [
    "an owner filters the audit log by category and date, pages it and exports it to CSV",
    async ({ browser }) => {
      const host = await startHost({ accountDouble: true });
      hosts.push(host);
      const { page, problems } = await openPage(browser, host);
      await page.goto(host.url);
      await createAccountVaultByCommands(page);
      await accountReply(page, "GET", "/api/accounts/profile", 200, {
        Id: "3f6c2a10-8b4e-4c7d-9a21-5e0f1b2c3d4e",
        Name: "Ana",
        Email: "ana@exemplo.com",
        Roles: ["owner"],
      });
      await accountReply(page, "GET", "/api/tenant/members", 200, { data: [{ memberId: "m1", email: "ana@exemplo.com", name: "Ana Souza" }] });
      const mail = { ...event(1, "Convite enviado", "E-mail"), type: 1801, metadata: { to: "bia@exemplo.com", error: "caixa cheia" } };
      await accountReply(page, "POST", searchPath, 200, {
        data: [event(0), mail, ...events(2, 48)],
        meta: { total: 120, categories: ["Cofre", "E-mail", "Acesso"] },
      });
      await page.goto(host.url);
      await page.getByRole("button", { name: "Auditoria", exact: true }).click();
      await expectVisible(page.getByRole("table", { name: "Eventos de auditoria" }), "the audit table");
      await expectVisible(page.getByText("1–50 de 120 eventos · página 1 de 3"), "the range");
      await expectVisible(page.getByText("Falhou · para bia@exemplo.com · erro: caixa cheia"), "an e-mail event's details");
      await captureScreen(page, "audit-log");

      await page.getByRole("group", { name: "Tipo de evento" }).getByRole("button", { name: "Cofre" }).click();
      await until("the category in the search", async () => (await lastSearch(page))?.category === "Cofre");
      await page.locator("#audit-from").fill("2026-03-01");
      const from = new Date(2026, 2, 1).toISOString();
      await until("the first day in the search", async () => (await lastSearch(page))?.from === from);
      assertEqual(await lastSearch(page), { limit: 50, offset: 0, category: "Cofre", from }, "the filtered search");

      await page.getByRole("button", { name: "Próxima" }).click();
      await until("the second page", async () => (await lastSearch(page))?.offset === 50);
      await expectVisible(page.getByText("51–100 de 120 eventos · página 2 de 3"), "the second page's range");
      await captureScreen(page, "audit-log-filtered");

      // The export: a full first page without a total, then a short one, then nothing.
      const formulas = ["=1+2", "@SOMA(A1)", "-5", "+55 11"];
      const first = events(0, 200).map((e, i) => (i < formulas.length ? { ...e, label: formulas[i] } : e));
      const second = events(200, 5);
      await accountReply(page, "POST", searchPath, 200, { data: first, meta: { categories: ["Cofre"] } }, true);
      await accountReply(page, "POST", searchPath, 200, { data: second }, true);
      await accountReply(page, "POST", searchPath, 200, { data: [] }, true);
      const path = join(host.dataDir, "auditoria-exportada.csv");
      await queueDialog(page, "save", path);
      const before = (await accountRequests(page, "POST", searchPath)).length;
      await page.getByRole("button", { name: "Exportar CSV" }).click();
      const asked = await until("the export's three pages", async () => {
        const sent = (await accountRequests(page, "POST", searchPath)).slice(before);
        return sent.length >= 3 ? sent.map((r) => r.body) : null;
      });
      await until("the file", async () => {
        try {
          return readFileSync(path).length > 0;
        } catch {
          return false;
        }
      });
      await expectVisible(page.getByRole("button", { name: "Exportar CSV" }).and(page.locator(":not([aria-busy])")), "the export finished");
      assertEqual(
        asked.map((b) => b.offset),
        [0, 200, 205],
        "the export's offsets",
      );
      assertEqual(
        asked.slice(1).map((b) => b.to),
        [first[0].date, first[0].date],
        "later pages held below the first page's newest event",
      );
      assertEqual(
        asked.map((b) => b.category),
        ["Cofre", "Cofre", "Cofre"],
        "the export's filter",
      );

      const bytes = readFileSync(path);
      assertEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], "the byte-order mark");
      const rows = bytes.subarray(3).toString("utf8").split("\n");
      assertEqual(rows[0], "Data;Hora;Evento;Categoria;Pessoa;E-mail;IP;Dispositivo;Detalhes", "the header row");
      const labels = rows.slice(1).map((row) => row.split(";")[2]);
      const expected = [...first, ...second].map((e) => (/^[=+\-@]/.test(e.label) ? `'${e.label}` : e.label));
      assertEqual(labels, expected, "the exported events");
      assert(rows[1].includes(";Desktop Linux;item: Item 0"), `the device and details cells: ${rows[1]}`);
      assertEqual(problems, [], "console");
    },
  ],
];
