// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  auditCsvFileName,
  auditDetailLines,
  auditRangeText,
  buildAuditCsv,
  buildAuditQuery,
  classifyCategory,
  csvCell,
  emptyAuditFilters,
  presetRange,
  relativeDayLabel,
  type AuditEvent,
} from "./audit";
import { auditExportMessage, gatherAuditEvents, stableBound } from "./audit-export";

const f = (part: Partial<typeof emptyAuditFilters>) => ({ ...emptyAuditFilters, ...part });

describe("buildAuditQuery", () => {
  it.each([
    [f({}), { limit: 50, offset: 0 }, { limit: 50, offset: 0 }],
    [f({}), { limit: 0, offset: -3 }, { limit: 1, offset: 0 }],
    [f({}), { limit: 500.7, offset: 12.9 }, { limit: 200, offset: 12 }],
    [f({}), { limit: Number.NaN, offset: 1e12 }, { limit: 1, offset: 9999999 }],
    [f({ category: "   ", q: "  ", from: "ontem", to: "2026-13-45x" }), { limit: 10, offset: 0 }, { limit: 10, offset: 0 }],
    [f({ category: ` ${"c".repeat(60)} ` }), { limit: 10, offset: 0 }, { limit: 10, offset: 0, category: "c".repeat(50) }],
    [f({ q: ` ${"😀".repeat(120)}` }), { limit: 10, offset: 0 }, { limit: 10, offset: 0, q: "😀".repeat(100) }],
    [f({ q: `${"a".repeat(99)} b` }), { limit: 10, offset: 0 }, { limit: 10, offset: 0, q: "a".repeat(99) }],
  ])("%j with %j -> %j", (filters, paging, body) => {
    expect(buildAuditQuery(filters, paging)).toStrictEqual(body);
  });

  it("turns local days into the UTC instants of their first and last millisecond, in key order", () => {
    const body = buildAuditQuery(f({ category: "Cofre", from: "2026-03-01", to: "2026-03-02", q: "ana" }), { limit: 50, offset: 50 });
    expect(Object.keys(body)).toEqual(["limit", "offset", "category", "from", "to", "q"]);
    expect(body.from).toBe(new Date(2026, 2, 1, 0, 0, 0, 0).toISOString());
    expect(body.to).toBe(new Date(2026, 2, 2, 23, 59, 59, 999).toISOString());
  });
});

describe("csvCell", () => {
  it.each([
    ["texto", "texto"],
    ["=SOMA(A1)", "'=SOMA(A1)"],
    ["+5511", "'+5511"],
    ["-5", "'-5"],
    ["@cmd", "'@cmd"],
    ["\tx", "'\tx"],
    ["\rx", '"\'\rx"'],
    ["a;b", '"a;b"'],
    ["a,b", '"a,b"'],
    ['diz "oi"', '"diz ""oi"""'],
    ["linha\noutra", '"linha\noutra"'],
    ['=a;"b"', '"\'=a;""b"""'],
    ["", ""],
  ])("%j -> %j", (text, cell) => {
    expect(csvCell(text)).toBe(cell);
  });
});

describe("classifyCategory", () => {
  it.each([
    ["Segurança", "security", "warning"],
    ["E-mail", "email", "primary"],
    ["Políticas", "policy", "warning"],
    ["Cofre", "vault", "muted"],
    ["Item excluído", "vault", "muted"],
    ["Membros", "members", "success"],
    ["Usuários", "members", "success"],
    ["Organizações", "organization", "primary"],
    ["Coleções", "organization", "primary"],
    ["Acesso", "access", "primary"],
    ["Sessões", "access", "primary"],
    ["Conta e segurança", "security", "warning"],
    ["Outro", "other", "muted"],
    ["", "other", "muted"],
  ])("%j is %s in the %s tone", (category, kind, tone) => {
    expect(classifyCategory(category)).toStrictEqual({ kind, tone });
  });
});

describe("auditDetailLines", () => {
  it.each([
    [{ category: "Cofre", type: 1000, metadata: undefined }, []],
    [
      { category: "E-mail", type: 1801, metadata: { to: "ana@acme.com", template: "convite", error: "caixa cheia" } },
      ["Falhou", "para ana@acme.com", "modelo: convite", "erro: caixa cheia"],
    ],
    [{ category: "E-mail", type: 1800, metadata: { to: 3 } }, ["Enviado"]],
    [
      { category: "Cofre", type: 1000, metadata: { item: "Banco", count: 2, ok: false, none: null, nested: { a: 1 }, list: [1] } },
      ["item: Banco", "count: 2", "ok: false"],
    ],
  ])("%j -> %j", (event, lines) => {
    expect(auditDetailLines(event as AuditEvent)).toStrictEqual(lines);
  });
});

describe("audit texts", () => {
  const today = new Date(2026, 2, 10, 15, 0, 0);
  it.each([
    [f({}), "auditoria-2026-03-10.csv"],
    [f({ from: "2026-03-01" }), "auditoria-2026-03-01_a_2026-03-10.csv"],
    [f({ to: "2026-03-05" }), "auditoria-inicio_a_2026-03-05.csv"],
  ])("%j is saved as %s", (filters, name) => {
    expect(auditCsvFileName(filters, today)).toBe(name);
  });

  it("presets end today and count today as a day", () => {
    expect(presetRange(1, today)).toStrictEqual({ from: "2026-03-10", to: "2026-03-10" });
    expect(presetRange(7, today)).toStrictEqual({ from: "2026-03-04", to: "2026-03-10" });
    expect(relativeDayLabel(new Date(2026, 2, 10, 0, 5).toISOString(), today)).toBe("Hoje");
    expect(relativeDayLabel(new Date(2026, 2, 9, 23, 55).toISOString(), today)).toBe("Ontem");
    expect(relativeDayLabel(new Date(2026, 2, 1, 12).toISOString(), today)).toBe("01/03/2026");
  });

  it.each([
    [0, 0, 0, "0–0 de 0 eventos · página 1 de 1"],
    [0, 1, 1, "1–1 de 1 evento · página 1 de 1"],
    [1, 50, 120, "51–100 de 120 eventos · página 2 de 3"],
    [2, 20, 120, "101–120 de 120 eventos · página 3 de 3"],
  ])("page %i showing %i of %i reads %j", (page, shown, total, text) => {
    expect(auditRangeText(page, shown, total)).toBe(text);
  });

  it("writes the CSV with the headers, Sistema for no one and no line feed at the end", () => {
    const events: AuditEvent[] = [
      {
        id: "1",
        date: new Date(2026, 2, 10, 9, 5, 7).toISOString(),
        type: 1000,
        label: "=Item criado",
        category: "Cofre",
        userName: null,
        userEmail: null,
        ipAddress: null,
        deviceType: 6,
        metadata: { item: "a;b" },
      },
      {
        id: "2",
        date: new Date(2026, 2, 9, 23, 0, 0).toISOString(),
        type: 1000,
        label: "Entrou",
        category: "Acesso",
        userName: null,
        userEmail: "ana@acme.com",
        ipAddress: "10.0.0.1",
        deviceType: null,
      },
    ];
    expect(buildAuditCsv(events, (t) => `D${t}`)).toBe(
      [
        "Data;Hora;Evento;Categoria;Pessoa;E-mail;IP;Dispositivo;Detalhes",
        '10/03/2026;09:05:07;\'=Item criado;Cofre;Sistema;;;D6;"item: a;b"',
        "09/03/2026;23:00:00;Entrou;Acesso;;ana@acme.com;10.0.0.1;;",
      ].join("\n"),
    );
  });
});

function event(n: number, date = `2026-03-10T12:00:${String(n % 60).padStart(2, "0")}.000Z`): AuditEvent {
  return { id: `e${n}`, date, type: 1000, label: `Evento ${n}`, category: "Cofre" };
}
const events = (from: number, count: number) => Array.from({ length: count }, (_, i) => event(from + i));

describe("gathering the export", () => {
  it("goes on past the first page when the answers carry no total, and stops on an empty page", async () => {
    const pages = [events(0, 200), events(200, 200), events(400, 37), []];
    const asked: unknown[] = [];
    const gathered = await gatherAuditEvents(emptyAuditFilters, async (query) => {
      asked.push(query);
      return { data: pages[asked.length - 1] ?? [] };
    });
    expect(gathered.events).toHaveLength(437);
    expect(gathered.truncated).toBe(false);
    expect(asked).toHaveLength(4);
    expect(auditExportMessage(437, gathered)).toBe("437 evento(s) exportado(s)");
  });

  it("does not take a total of 0 beside events for the end", async () => {
    const pages = [events(0, 200), events(200, 10), []];
    let n = 0;
    const gathered = await gatherAuditEvents(emptyAuditFilters, async () => ({ data: pages[n++] ?? [], meta: { total: 0 } }));
    expect(gathered.events).toHaveLength(210);
  });

  it("stops at a reported total: 250 events in two requests", async () => {
    const pages = [events(0, 200), events(200, 50)];
    let n = 0;
    const gathered = await gatherAuditEvents(emptyAuditFilters, async () => ({ data: pages[n++] ?? [], meta: { total: 250 } }));
    expect(n).toBe(2);
    expect(auditExportMessage(gathered.events.length, gathered)).toBe("250 evento(s) exportado(s)");
  });

  it("writes the 10000 most recent of 12000 and says so", async () => {
    let n = 0;
    const gathered = await gatherAuditEvents(emptyAuditFilters, async (query) => {
      n += 1;
      return { data: events(query.offset, 200), meta: { total: 12000 } };
    });
    expect(n).toBe(50);
    expect(gathered.events).toHaveLength(10000);
    expect(auditExportMessage(gathered.events.length, gathered)).toBe(
      "Exportados os 10000 eventos mais recentes de 12000. Use o período para exportar o restante.",
    );
  });

  it.each<[string, (offset: number) => AuditEvent[], number, number, string]>([
    ["the same 200 events for every offset", () => events(0, 200), 2, 200, "200 evento(s) exportado(s)"],
    ["the same 200 events without ids", () => events(0, 200).map(({ id: _id, ...rest }) => rest as AuditEvent), 2, 200, "200 evento(s) exportado(s)"],
    ["a second page that repeats the first", (offset) => (offset < 400 ? events(0, 200) : events(offset, 200)), 2, 200, "200 evento(s) exportado(s)"],
    [
      "60 full distinct pages",
      (offset) => events(offset, 200),
      50,
      10000,
      "Exportados os 10000 eventos mais recentes. Use o período para exportar o restante.",
    ],
  ])("a server without a total that never runs dry: %s", async (_label, pageAt, requests, written, message) => {
    let n = 0;
    const gathered = await gatherAuditEvents(emptyAuditFilters, async (query) => {
      n += 1;
      if (n > 60) throw new Error("the export does not stop");
      return { data: pageAt(query.offset) };
    });
    expect(n).toBe(requests);
    expect(gathered.events).toHaveLength(written);
    expect(new Set(gathered.events.map((e) => JSON.stringify(e))).size).toBe(written);
    expect(auditExportMessage(gathered.events.length, gathered)).toBe(message);
  });

  it("holds every later page below the first page's newest event, so events logged meanwhile shift nothing", async () => {
    // The log as the server keeps it, newest first; it grows while the export runs.
    // Noon of the filter's day where the test runs: the day's bounds are local.
    const noon = new Date(2026, 2, 10, 12, 0, 0).getTime();
    let log = events(0, 300).map((e, i) => ({ ...e, date: new Date(noon - i * 1000).toISOString() }));
    const queries: { to?: string | null; offset: number }[] = [];
    const gathered = await gatherAuditEvents(f({ to: "2026-03-10" }), async (query) => {
      queries.push(query);
      const answer = log.filter((e) => !query.to || e.date <= query.to).slice(query.offset, query.offset + query.limit);
      log = [{ ...event(900 + queries.length), date: new Date(noon + 3_600_000).toISOString() }, ...log];
      return { data: answer };
    });
    expect(gathered.events.map((e) => e.id)).toStrictEqual(events(0, 300).map((e) => e.id));
    expect(queries.slice(1).every((q) => q.to === new Date(noon).toISOString())).toBe(true);
  });

  it.each([
    [[event(1, "2026-03-10T12:00:01.123456Z"), event(2, "2026-03-10T11:00:00Z")], "2026-03-10T12:00:01.123456Z"],
    [[event(1, "2026-03-10T12:00:01.1234567Z")], "2026-03-10T12:00:01.124Z"],
    [[event(1, "2026-03-10T09:00:01+03:00")], "2026-03-10T06:00:01.001Z"],
    [[event(1, "quando?")], null],
  ])("bounds %j by %j", (page, bound) => {
    expect(stableBound(page)).toBe(bound);
  });
});
