// @vitest-environment node
import { z } from "zod";
import { ptBRErrorMap } from "./messages";
import { validateInput } from "./validate";

// One case for every kind of failure the schema checker reports by itself.
const cases: [string, z.ZodType, unknown, string][] = [
  ["missing value", z.object({ a: z.string() }), {}, "Preencha este campo"],
  ["wrong type", z.string(), 5, "Valor inválido: era esperado um texto"],
  ["not a number", z.number(), Number.NaN, "Informe um número"],
  ["fraction", z.number().int(), 1.5, "Use um número inteiro"],
  ["list expected", z.array(z.string()), "x", "Valor inválido: era esperado uma lista"],
  ["long text", z.string().max(3), "abcd", "Texto longo demais: no máximo 3 caracteres"],
  ["one character at most", z.string().max(1), "ab", "Texto longo demais: no máximo 1 caractere"],
  ["exact length", z.string().length(4), "abc", "Texto curto demais: use exatamente 4 caracteres"],
  ["short text", z.string().min(3), "ab", "Texto curto demais: no mínimo 3 caracteres"],
  ["empty text", z.string().min(1), "", "Preencha este campo"],
  ["big number", z.number().max(10), 11, "Número grande demais: no máximo 10"],
  ["number below exclusive", z.number().lt(10), 10, "Número grande demais: menor que 10"],
  ["small number", z.number().min(1), 0, "Número pequeno demais: no mínimo 1"],
  ["positive", z.number().positive(), 0, "Número pequeno demais: maior que 0"],
  ["too many items", z.array(z.number()).max(1), [1, 2], "Itens demais: no máximo 1 item"],
  ["too few items", z.array(z.number()).min(2), [1], "Itens de menos: no mínimo 2 itens"],
  ["e-mail format", z.email(), "x", "Formato inválido: informe um(a) e-mail"],
  ["uuid format", z.uuid(), "x", "Formato inválido: informe um(a) identificador"],
  ["pattern", z.string().regex(/^a$/), "b", "Formato inválido"],
  ["starts with", z.string().startsWith("ab"), "b", 'Texto inválido: precisa começar com "ab"'],
  ["ends with", z.string().endsWith("ab"), "b", 'Texto inválido: precisa terminar com "ab"'],
  ["includes", z.string().includes("ab"), "b", 'Texto inválido: precisa conter "ab"'],
  ["multiple", z.number().multipleOf(5), 7, "Número inválido: precisa ser múltiplo de 5"],
  ["unknown key", z.strictObject({}), { x: 1 }, "Campo desconhecido: x"],
  ["unknown keys", z.strictObject({}), { x: 1, y: 2 }, "Campos desconhecidos: x, y"],
  ["record key", z.record(z.string().min(2), z.string()), { a: "x" }, "Chave inválida"],
  ["union", z.union([z.string(), z.number()]), true, "Valor inválido"],
  ["literal", z.literal("a"), "b", 'Valor inválido: use "a"'],
  ["choice", z.enum(["x", "y"]), "z", 'Opção inválida: use "x" | "y"'],
  ["refine", z.string().refine(() => false), "a", "Valor inválido"],
  ["date", z.date().max(new Date(0)), new Date(1000), "Data muito tarde: até " + String(new Date(0).getTime())],
];

describe("generic messages", () => {
  it.each(cases)("%s", (_name, schema, value, message) => {
    expect(validateInput(schema, value)).toEqual({ ok: false, error: message });
  });

  it.each(cases)("%s also in Portuguese outside validateInput", (_name, schema, value, message) => {
    const r = schema.safeParse(value);
    expect(r.success ? null : r.error.issues[0]?.message).toBe(message);
  });

  it.each([
    [{ code: "invalid_element", origin: "map", key: "a", issues: [], input: 1 }, "Valor inválido na lista"],
    [{ code: "invalid_union", errors: [], input: 1, inclusive: false }, "Valor inválido"],
    [{ code: "invalid_format", format: "ipv4", input: "x" }, "Formato inválido: informe um(a) endereço IPv4"],
    [{ code: "invalid_format", format: "novo_formato", input: "x" }, "Formato inválido: informe um valor válido"],
    [{ code: "too_big", origin: "file", maximum: 10, inclusive: true, input: 1 }, "Arquivo grande demais: no máximo 10 bytes"],
    [{ code: "um_codigo_futuro", input: 1 }, "Valor inválido"],
  ])("issue %j maps to %j", (issue, message) => {
    expect(ptBRErrorMap(issue as unknown as Parameters<typeof ptBRErrorMap>[0])).toBe(message);
  });

  it("never yields an English template", () => {
    for (const [, schema, value] of cases) {
      const r = schema.safeParse(value, { error: ptBRErrorMap });
      const text = r.success ? "" : (r.error.issues[0]?.message ?? "");
      expect(text).not.toMatch(/Invalid|Too (big|small)|expected|received|Unrecognized/);
    }
  });
});
