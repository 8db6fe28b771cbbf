import { describe, expect, it } from "vitest";
import type { StoredSend } from "../stores/sends";
import {
  buildSendInput,
  dateInDays,
  fileLimitError,
  endOfDayIso,
  newSendForm,
  parseRecipients,
  sendFileLimit,
  sendFormFrom,
  type SendForm,
} from "./send-form";
import { accessCountText, daysLeft, daysLeftText, formatFileSize, rowLine, sendStatus, visibleSends } from "./send-status";

const now = new Date(2026, 5, 10, 12, 0, 0);
const valid: SendForm = { ...newSendForm(now), name: "Wi-Fi", text: "senha123" };
const built = (change: Partial<SendForm>, isNew = true) => buildSendInput({ ...valid, ...change }, isNew, now);
const errorOf = (change: Partial<SendForm>, isNew = true) => {
  const result = built(change, isNew);
  return result.ok ? null : result.error;
};

const stored = (change: Partial<StoredSend> = {}): StoredSend => ({
  id: "s1",
  url: "https://conta.tessary.com.br/send/abc",
  sendType: 0,
  name: "Wi-Fi",
  notes: null,
  maxAccessCount: null,
  accessCount: 0,
  hasPassword: true,
  disabled: false,
  hideEmail: false,
  revisionDate: "2026-06-01T10:00:00Z",
  expirationDate: "2026-06-20T10:00:00.000Z",
  deletionDate: "2026-06-20T10:00:00.000Z",
  text: { text: "segredo", hidden: false },
  file: null,
  recipients: [],
  delivery: null,
  ...change,
});

describe("buildSendInput: the rules in order, the first failing one decides", () => {
  const many = Array.from({ length: 51 }, (_, i) => `p${i}@exemplo.com`).join(",");
  it.each<[string, Partial<SendForm>, string]>([
    ["1 an empty name", { name: "   " }, "Dê um nome ao envio"],
    ["1 a long name", { name: "n".repeat(256) }, "O nome aceita até 255 caracteres"],
    ["1 before 2", { name: "", text: "t".repeat(100_001) }, "Dê um nome ao envio"],
    ["2 a long text", { text: "t".repeat(100_001) }, "O texto aceita até 100.000 caracteres"],
    ["3 a long code", { password: "c".repeat(256) }, "O código de acesso aceita até 255 caracteres"],
    ["4 zero accesses", { maxAccess: "0" }, "O máximo de acessos precisa ser 1 ou mais"],
    ["4 a negative limit", { maxAccess: "-2" }, "O máximo de acessos precisa ser 1 ou mais"],
    ["4 a decimal limit", { maxAccess: "1.5" }, "O máximo de acessos precisa ser 1 ou mais"],
    ["4 letters", { maxAccess: "dez" }, "O máximo de acessos precisa ser 1 ou mais"],
    ["5 no date", { availableUntil: "" }, "Escolha até quando o link fica disponível"],
    ["6 long notes", { notes: "o".repeat(5001) }, "As observações aceitam até 5.000 caracteres"],
    ["7 a bad address", { recipients: "ana@exemplo.com; bruno" }, "E-mail de destinatário inválido: bruno"],
    [
      "7 spaces do not separate",
      { recipients: "ana@exemplo.com bruno@exemplo.com" },
      "E-mail de destinatário inválido: ana@exemplo.com bruno@exemplo.com",
    ],
    ["7 fifty-one addresses", { recipients: many }, "Até 50 destinatários por envio"],
    ["8 an unknown delivery", { recipients: "ana@exemplo.com", deliveryMode: "later" as never }, "Escolha como enviar o e-mail"],
    ["9 yesterday", { availableUntil: dateInDays(-1, now) }, "A data precisa ser hoje ou no futuro"],
    ["10 a schedule without time", { recipients: "ana@exemplo.com", deliveryMode: "scheduled" }, "Escolha quando enviar o e-mail"],
    ["11 a new blank text", { text: "   " }, "Escreva o texto que será compartilhado"],
    ["11 a new file without file", { sendType: 1 }, "Escolha o arquivo"],
  ])("%s", (_label, change, message) => {
    expect(errorOf(change)).toBe(message);
  });

  it("12 builds the input: trimmed name, null empties, the number, the end of the day twice", () => {
    const result = built({ name: "  Wi-Fi  ", text: " senha ", maxAccess: " 3 ", password: "   ", notes: "  " });
    expect(result).toEqual({
      ok: true,
      input: {
        sendType: 0,
        name: "Wi-Fi",
        notes: null,
        text: " senha ",
        hidden: false,
        filePath: null,
        password: null,
        maxAccessCount: 3,
        expirationDate: endOfDayIso(dateInDays(7, now)),
        deletionDate: endOfDayIso(dateInDays(7, now)),
        disabled: false,
        hideEmail: false,
        recipients: [],
        keepDelivery: false,
        delivery: null,
      },
    });
  });

  it("accepts today until its last millisecond", () => {
    expect(built({ availableUntil: dateInDays(0, now) }).ok).toBe(true);
    const late = new Date(2026, 5, 10, 23, 59, 59, 999);
    expect(buildSendInput({ ...valid, availableUntil: dateInDays(0, now) }, true, late).ok).toBe(false);
    expect(new Date(endOfDayIso("2026-06-10")).getTime()).toBe(late.getTime());
  });

  it("an existing text Send may be saved with an empty text, and a file Send carries no path", () => {
    expect(errorOf({ text: "" }, false)).toBeNull();
    const file = built({ sendType: 1, filePath: "/home/ana/a.pdf" }, false);
    expect(file.ok && file.input.filePath).toBeNull();
  });

  it("keeps a Send's own dates unless another day is chosen", () => {
    const form = sendFormFrom(stored());
    const kept = buildSendInput({ ...form, name: "Novo nome" }, false, now);
    expect(kept.ok && [kept.input.expirationDate, kept.input.deletionDate]).toEqual(["2026-06-20T10:00:00.000Z", "2026-06-20T10:00:00.000Z"]);
    const moved = buildSendInput({ ...form, availableUntil: "2026-06-25" }, false, now);
    expect(moved.ok && moved.input.expirationDate).toBe(endOfDayIso("2026-06-25"));
  });

  it("does not reopen an expired Send by toggling it on", () => {
    const expired = stored({ disabled: true, expirationDate: "2026-06-10T09:00:00.000Z", deletionDate: "2026-06-10T09:00:00.000Z" });
    const toggled = { ...sendFormFrom(expired), disabled: false };
    expect(buildSendInput(toggled, false, new Date("2026-06-10T10:00:00.000Z"))).toEqual({
      ok: false,
      error: "A data precisa ser hoje ou no futuro",
    });
  });

  it.each([
    ["keep", { keepDelivery: true, delivery: null }],
    ["immediate", { keepDelivery: false, delivery: { mode: "immediate", scheduledAt: null, recurringEvery: null } }],
  ] as const)("delivery of an edited Send with recipients: %s", (deliveryMode, expected) => {
    const form = { ...sendFormFrom(stored({ recipients: ["ana@exemplo.com"] })), deliveryMode };
    expect(buildSendInput(form, false, now)).toMatchObject({ ok: true, input: expected });
  });

  it("a recurring delivery carries its first time in UTC and the recurrence", () => {
    const result = built({ recipients: "ana@exemplo.com", deliveryMode: "recurring", scheduledAt: "2026-06-11T08:30", recurringEvery: "monthly" });
    expect(result).toMatchObject({
      ok: true,
      input: { delivery: { mode: "recurring", scheduledAt: new Date(2026, 5, 11, 8, 30).toISOString(), recurringEvery: "monthly" } },
    });
  });
});

describe("parseRecipients", () => {
  it.each([
    ["case repeats, separators and a trailing comma", "Ana@Ex.com;ana@ex.com\nbia@ex.com,", ["ana@ex.com", "bia@ex.com"]],
    ["runs of separators and blanks around", " a@ex.com ,; \n\n b@ex.com ", ["a@ex.com", "b@ex.com"]],
    ["spaces alone do not separate", "a@ex.com b@ex.com", ["a@ex.com b@ex.com"]],
    ["nothing", " ,; ", []],
  ] as const)("%s", (_label, text, expected) => {
    expect(parseRecipients(text)).toEqual(expected);
  });
});

describe("Send status and formatting", () => {
  it.each([
    ["disabled before expired", { disabled: true, expirationDate: "2026-06-01T00:00:00Z" }, "disabled"],
    ["expired", { expirationDate: "2026-06-10T12:00:00" }, "expired"],
    ["the deletion date stands in", { expirationDate: null, deletionDate: "2026-06-09T00:00:00Z" }, "expired"],
    ["exhausted", { maxAccessCount: 3, accessCount: 3 }, "exhausted"],
    ["active", {}, "active"],
  ] as const)("%s", (_label, change, status) => {
    expect(sendStatus(stored(change as Partial<StoredSend>), now)).toBe(status);
  });

  it("counts days, accesses and sizes", () => {
    expect(daysLeft(new Date(now.getTime() + 36 * 3_600_000), now)).toBe(2);
    expect(daysLeft(new Date(now.getTime() - 1000), now)).toBe(0);
    expect(accessCountText({ accessCount: 2, maxAccessCount: 10 })).toBe("2 de 10");
    expect(accessCountText({ accessCount: 2, maxAccessCount: null })).toBe("2 · sem limite");
    expect(rowLine(stored({ accessCount: 1 }), now)).toMatch(/ · 1 acesso$/);
    expect(rowLine(stored({ accessCount: 2, maxAccessCount: 10 }), now)).toMatch(/ · 2\/10 acessos$/);
    expect(rowLine(stored({ disabled: true }), now)).toBe("Desativado · 0 acessos");
    expect([formatFileSize(1023), formatFileSize(1536), formatFileSize(sendFileLimit)]).toEqual(["1023 bytes", "1.5 KB", "100.0 MB"]);
  });

  it.each<[string, string | Date, Date, string]>([
    ["a Send made with the preset 7 dias, in the afternoon", endOfDayIso(dateInDays(7, now)), now, "em 7 dias"],
    ["the same Send at the first minute of the day", endOfDayIso(dateInDays(7, now)), new Date(2026, 5, 10, 0, 1), "em 7 dias"],
    ["the preset 1 dia", endOfDayIso(dateInDays(1, now)), now, "em 1 dia"],
    ["the preset 30 dias", endOfDayIso(dateInDays(30, now)), now, "em 30 dias"],
    ["a kept limit early on its day", new Date(2026, 5, 12, 0, 30), now, "em 2 dias"],
    ["a limit later today", endOfDayIso(dateInDays(0, now)), now, "hoje"],
    ["a limit past", new Date(now.getTime() - 1000), now, "hoje"],
  ])("days left: %s", (_label, limit, at, text) => {
    expect(daysLeftText(limit, at)).toBe(text);
  });

  it("reads a limit of 0 accesses as no limit: empty in the editor, the count alone in the row", () => {
    const unlimited = stored({ maxAccessCount: 0, accessCount: 3 });
    expect(sendFormFrom(unlimited).maxAccess).toBe("");
    expect(sendFormFrom(stored({ maxAccessCount: 5 })).maxAccess).toBe("5");
    expect(rowLine({ ...unlimited, disabled: true }, now)).toBe("Desativado · 3 acessos");
    expect(rowLine(stored({ maxAccessCount: 0, accessCount: 1, disabled: true }), now)).toBe("Desativado · 1 acesso");
    expect(accessCountText(unlimited)).toBe("3 · sem limite");
    const saved = buildSendInput(sendFormFrom(unlimited), false, now);
    expect(saved.ok && saved.input.maxAccessCount).toBeNull();
  });

  it("filters and searches, a file's name included", () => {
    const sends = [
      stored({ id: "t" }),
      stored({ id: "f", sendType: 1, name: "Contrato", text: null, file: { fileName: "Proposta.PDF", size: 1, sizeName: null, contentType: null } }),
      stored({ id: "d", disabled: true }),
    ];
    expect(visibleSends(sends, "stopped", "", now).map((s) => s.id)).toEqual(["d"]);
    expect(visibleSends(sends, "file", "", now).map((s) => s.id)).toEqual(["f"]);
    expect(visibleSends(sends, "all", "  propos ", now).map((s) => s.id)).toEqual(["f"]);
  });
});

describe("the file limit", () => {
  it.each([
    [0, null],
    [104_857_600, null],
    [104_857_601, "O arquivo passa de 100 MB, o limite do envio seguro"],
  ] as const)("%d bytes", (size, error) => {
    expect(fileLimitError(size)).toBe(error);
  });
});
