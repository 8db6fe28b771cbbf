import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { settle } from "../stores/test-bridge";
import { CreatedUserDialog, DropUserDialog } from "./lan-dialogs";

afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});

const escape = () => fireEvent.keyDown(document, { key: "Escape" });
const created = { name: "maria_silva", password: "Senha-Gerada-Uma-Vez" };

describe("CreatedUserDialog", () => {
  it("asks before Escape closes it while the password was not copied, and closes at once after", async () => {
    const bridge = new FakeBridge().answer("copy_text", () => null).install();
    const onClose = vi.fn();
    render(<CreatedUserDialog created={created} onClose={onClose} />);
    escape();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Fechar sem guardar?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));

    fireEvent.click(screen.getByRole("button", { name: "Copiar senha" }));
    await act(settle);
    expect(bridge.calls.find((c) => c.command === "copy_text")?.args).toEqual({ text: created.password });
    escape();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("says so when the copy fails, and stays guarded", async () => {
    new FakeBridge()
      .answer("copy_text", () => {
        throw { code: "CLIPBOARD", message: "área de transferência ocupada" };
      })
      .install();
    const error = vi.spyOn(notify, "error");
    const success = vi.spyOn(notify, "success");
    const onClose = vi.fn();
    render(<CreatedUserDialog created={created} onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Copiar senha" }));
    await act(settle);
    expect(error).toHaveBeenCalledWith("Não foi possível copiar a senha: área de transferência ocupada");
    expect(success).not.toHaveBeenCalled();
    escape();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("DropUserDialog", () => {
  it("asks about the vaults anew on every opening", () => {
    const onConfirm = vi.fn();
    const { rerender } = render(<DropUserDialog name="ana" offerDeleteData busy={false} onCancel={() => {}} onConfirm={onConfirm} />);
    fireEvent.click(screen.getByRole("switch", { name: "Apagar também os cofres deste usuário" }));
    expect(screen.getByText("Os itens dele serão apagados do servidor. Isto não pode ser desfeito.")).toBeTruthy();
    // Cancelled, then another user's removal opens.
    rerender(<DropUserDialog name={null} offerDeleteData busy={false} onCancel={() => {}} onConfirm={onConfirm} />);
    rerender(<DropUserDialog name="bruno" offerDeleteData busy={false} onCancel={() => {}} onConfirm={onConfirm} />);
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Remover" }));
    expect(onConfirm).toHaveBeenCalledWith(false);
  });

  it("never deletes data where the connection may not", () => {
    const onConfirm = vi.fn();
    render(<DropUserDialog name="ana" offerDeleteData={false} busy={false} onCancel={() => {}} onConfirm={onConfirm} />);
    expect(screen.queryByRole("switch")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Remover" }));
    expect(onConfirm).toHaveBeenCalledWith(false);
  });
});
