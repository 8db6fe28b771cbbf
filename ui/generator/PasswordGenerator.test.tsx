import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { settle } from "../stores/test-bridge";
import { GeneratorView, PasswordGenerator } from "./PasswordGenerator";

function bridge() {
  let n = 0;
  return new FakeBridge()
    .answer("generate_password", (args) => `senha-${++n}-${(args.options as { length: number }).length}`)
    .answer("generate_passphrase", (args) => `frase-${++n}-${JSON.stringify((args.options as { separator: string }).separator)}`)
    .install();
}
const asked = (b: FakeBridge, command: string) => b.calls.filter((c) => c.command === command).map((c) => c.args.options);

afterEach(() => {
  cleanup();
  uninstallBridge();
});

describe("PasswordGenerator", () => {
  it("asks once on showing, with the defaults, and shows the answer without a use button", async () => {
    const b = bridge();
    render(<GeneratorView />);
    await act(settle);
    expect(asked(b, "generate_password")).toEqual([
      { length: 20, uppercase: true, lowercase: true, digits: true, symbols: true, avoidAmbiguous: true },
    ]);
    expect(screen.getByText("senha-1-20")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Usar esta senha" })).toBeNull();
  });

  it("asks again at each slider step, for each switch and on Gerar outra", async () => {
    const b = bridge();
    render(<PasswordGenerator />);
    await act(settle);
    const slider = screen.getByLabelText("Tamanho");
    for (const v of [21, 22, 23, 24]) fireEvent.change(slider, { target: { value: String(v) } });
    fireEvent.click(screen.getByRole("switch", { name: "Símbolos" }));
    fireEvent.click(screen.getByRole("button", { name: "Gerar outra" }));
    await act(settle);
    const lengths = asked(b, "generate_password").map((o) => (o as { length: number }).length);
    expect(lengths).toEqual([20, 21, 22, 23, 24, 24, 24]);
    expect(asked(b, "generate_password")[5]).toMatchObject({ symbols: false });
  });

  it("switches to words keeping the password options, and sends an empty separator", async () => {
    const b = bridge();
    render(<PasswordGenerator />);
    await act(settle);
    fireEvent.change(screen.getByLabelText("Tamanho"), { target: { value: "30" } });
    fireEvent.click(screen.getByRole("tab", { name: "Frase-senha" }));
    const separator = screen.getByLabelText("Separador") as HTMLInputElement;
    fireEvent.change(separator, { target: { value: "" } });
    fireEvent.change(separator, { target: { value: "abcd" } });
    await act(settle);
    expect(asked(b, "generate_passphrase")).toEqual([
      { words: 5, separator: "-", capitalize: true, includeNumber: true },
      { words: 5, separator: "", capitalize: true, includeNumber: true },
      { words: 5, separator: "abc", capitalize: true, includeNumber: true },
    ]);
    expect(separator.value).toBe("abc");
    fireEvent.click(screen.getByRole("tab", { name: "Senha" }));
    await act(settle);
    expect(asked(b, "generate_password").at(-1)).toMatchObject({ length: 30 });
  });

  it("hands the value to the caller's use button and copies through the native side", async () => {
    const b = bridge().answer("copy_text", () => null);
    const onSelect = vi.fn();
    render(<PasswordGenerator onSelect={onSelect} />);
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Usar esta senha" }));
    expect(onSelect).toHaveBeenCalledWith("senha-1-20");
    fireEvent.click(screen.getByRole("button", { name: "Copiar" }));
    await act(settle);
    expect(b.calls.filter((c) => c.command === "copy_text").map((c) => c.args)).toEqual([{ text: "senha-1-20" }]);
  });

  it("keeps the value when a generation is refused", async () => {
    let fail = false;
    new FakeBridge()
      .answer("generate_password", () => {
        if (fail) throw { code: "INVALID_INPUT", message: "O tamanho deve ficar entre 5 e 128" };
        return "boa";
      })
      .install();
    render(<PasswordGenerator />);
    await act(settle);
    fail = true;
    fireEvent.click(screen.getByRole("button", { name: "Gerar outra" }));
    await act(settle);
    expect(screen.getByText("boa")).toBeTruthy();
  });
});
