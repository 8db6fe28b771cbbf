import { z } from "zod";
import { deferred } from "./deferred";
import { emailSchema, loginSchema, localVaultSchema } from "./schemas";
import { validateInput } from "./validate";

describe("deferred", () => {
  it("builds on the first use, once", () => {
    const build = vi.fn(() => ({ answer: 42 }));
    const value = deferred(build);
    expect(build).not.toHaveBeenCalled();
    expect(value.answer).toBe(42);
    expect(value.answer).toBe(42);
    expect(build).toHaveBeenCalledTimes(1);
  });

  it("looks like the built value to checks of kind, keys and members", () => {
    const schema = deferred(() => z.string().min(2));
    expect(schema).toBeInstanceOf(z.ZodString);
    expect("safeParse" in schema).toBe(true);
    expect(Object.keys(schema)).toEqual(Object.keys(z.string().min(2)));
  });

  it.each([
    ["a deferred schema alone", emailSchema, " Ana@Exemplo.com ", { ok: true, data: "ana@exemplo.com" }],
    ["a deferred schema alone, refused", emailSchema, "ana@", { ok: false, error: "Informe um e-mail válido" }],
    [
      "deferred schemas composed",
      loginSchema,
      { email: "ANA@exemplo.com", password: "x" },
      { ok: true, data: { email: "ana@exemplo.com", password: "x" } },
    ],
    [
      "a whole-form rule of a deferred schema",
      localVaultSchema,
      { email: "ana@exemplo.com", password: "cavalo correto bateria", confirm: "outra coisa" },
      { ok: false, error: "As senhas não conferem" },
    ],
  ])("checks as the schema it stands for: %s", (_name, schema, input, expected) => {
    expect(validateInput(schema as z.ZodType, input)).toEqual(expected);
  });

  it("wraps into further schemas", () => {
    const optional = z.object({ email: emailSchema.optional() });
    expect(optional.safeParse({}).success).toBe(true);
    expect(optional.safeParse({ email: "ana@exemplo.com" }).success).toBe(true);
    expect(optional.safeParse({ email: "nada" }).success).toBe(false);
  });
});
