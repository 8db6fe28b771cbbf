import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { uninstallBridge } from "../bridge/fake-bridge";
import { commandCalls, eventBridge, settle } from "../stores/test-bridge";
import { SecurityPanel } from "./SecurityPanel";

afterEach(() => {
  cleanup();
  uninstallBridge();
});

const overview = { twoFactor: false, passkeys: ["Chave USB"], recovery: { enabled: false, createdAt: null } };

function mount(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const bridge = eventBridge()
    .answer("account_security", () => overview)
    .answer("account_fingerprint", () => "0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 89ab cdef");
  for (const [command, fn] of Object.entries(answers)) bridge.answer(command, fn);
  render(<SecurityPanel synced />);
  return bridge;
}

describe("SecurityPanel", { timeout: 20_000 }, () => {
  it("counts the extra protections and shows a failed overview as unreadable", async () => {
    mount({});
    await act(settle);
    expect(screen.getByText("1 de 3 proteções extras ativas").className).toContain("ts-tone-warning");
    expect(screen.getByText("1 registrada · Chave USB")).toBeTruthy();
    cleanup();
    mount({
      account_security: () => Promise.reject({ code: "NETWORK", message: "sem rede" }),
      account_fingerprint: () => Promise.reject({ code: "X", message: "x" }),
    });
    await act(settle);
    expect(screen.getByText("0 de 3 proteções extras ativas")).toBeTruthy();
    expect(screen.getAllByText("Não foi possível consultar agora.")).toHaveLength(2);
    expect(screen.getByText("Não foi possível consultar as passkeys agora.")).toBeTruthy();
    expect(screen.getByText("Indisponível para esta conta.")).toBeTruthy();
  });

  it("sets the authenticator up with the six digits alone and forgets the flow when closed", async () => {
    const bridge = mount({
      account_2fa_status: () => [{ provider: 0, enabled: false }],
      account_2fa_authenticator_start: () => ({ enabled: false, key: "JBSWY3DPEHPK3PXP", qr: "data:image/svg+xml;base64,PHN2Zy8+" }),
      account_2fa_authenticator_enable: () => null,
    });
    fireEvent.click(screen.getByRole("tab", { name: "Dois fatores" }));
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Configurar" }));
    let dialog = within(screen.getByRole("dialog", { name: "Confirme com a senha mestra" }));
    fireEvent.click(dialog.getByRole("button", { name: "Continuar" }));
    expect(dialog.getByText("Digite a senha mestra")).toBeTruthy();
    fireEvent.change(dialog.getByLabelText("Senha mestra"), { target: { value: "senha mestra" } });
    fireEvent.click(dialog.getByRole("button", { name: "Continuar" }));
    await act(settle);
    dialog = within(screen.getByRole("dialog", { name: "Configurar o app autenticador" }));
    expect(dialog.getByText("JBSW Y3DP EHPK 3PXP")).toBeTruthy();
    fireEvent.change(dialog.getByLabelText("Código"), { target: { value: "12345" } });
    fireEvent.click(dialog.getByRole("button", { name: "Ativar" }));
    expect(dialog.getByText("Digite o código de 6 dígitos do app autenticador")).toBeTruthy();
    expect(commandCalls(bridge, "account_2fa_authenticator_enable")).toHaveLength(0);
    fireEvent.change(dialog.getByLabelText("Código"), { target: { value: "123 456" } });
    fireEvent.click(dialog.getByRole("button", { name: "Ativar" }));
    await act(settle);
    expect(commandCalls(bridge, "account_2fa_authenticator_enable").map((c) => c.args)).toEqual([
      { password: "senha mestra", key: "JBSWY3DPEHPK3PXP", code: "123456" },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Configurar" }));
    expect((screen.getByLabelText("Senha mestra") as HTMLInputElement).value).toBe("");
  });

  it("keeps the new recovery key's dialog until the box is ticked", async () => {
    mount({
      account_recovery_status: () => ({ enabled: false, createdAt: null }),
      account_recovery_generate: () => "ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23",
    });
    fireEvent.click(screen.getByRole("tab", { name: "Chave de recuperação" }));
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Gerar chave de recuperação" }));
    const confirm = within(screen.getByRole("dialog", { name: "Gerar chave de recuperação" }));
    fireEvent.change(confirm.getByLabelText("Senha mestra"), { target: { value: "senha mestra" } });
    fireEvent.click(confirm.getByRole("button", { name: "Gerar" }));
    await act(settle);
    const keyDialog = screen.getByRole("dialog", { name: "Sua chave de recuperação" });
    expect(within(keyDialog).getByText("ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Sua chave de recuperação" })).toBeTruthy();
    expect((within(keyDialog).getByRole("button", { name: "Já guardei a chave" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(keyDialog).getByLabelText("Guardei a chave em um lugar seguro"));
    fireEvent.click(within(keyDialog).getByRole("button", { name: "Já guardei a chave" }));
    expect(screen.queryByText("ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23")).toBeNull();
  });
});
