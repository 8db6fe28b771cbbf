import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import type { SendView } from "../api/types";
import { notify } from "../kit";
import { sendsStore } from "../stores/sends";
import { appStatus, profile, settle, showStatus } from "../stores/test-bridge";
import { SendsView } from "./SendsView";

afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});
beforeEach(() => sendsStore.getState().reset());

const future = new Date(Date.now() + 5 * 86_400_000).toISOString();
const past = new Date(Date.now() - 3_600_000).toISOString();
const send = (change: Partial<SendView> = {}): SendView => ({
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
  revisionDate: past,
  expirationDate: future,
  deletionDate: future,
  text: { text: "segredo", hidden: false },
  file: null,
  recipients: [],
  delivery: null,
  ...change,
});
const account = appStatus({ profiles: [profile("p1", true)], unlockedProfileId: "p1" });

describe("SendsView", () => {
  it.each([
    ["a local vault", "sqlite", "só neste computador"],
    ["a LAN vault", "postgres", "no servidor PostgreSQL da rede"],
  ] as const)("explains why %s has no Sends and lists nothing", (_label, mode, where) => {
    const bridge = new FakeBridge().install();
    const status = appStatus({
      unlockedProfileId: "p1",
      storage: { mode, location: "x", pendingMigrations: [], attachments: true, attachmentsFolder: null },
    });
    showStatus(status);
    render(<SendsView />);
    expect(screen.getByRole("heading", { name: "Envios seguros usam a Conta Tessary" })).toBeTruthy();
    expect(screen.getByText(new RegExp(where))).toBeTruthy();
    expect(bridge.calls.some((c) => c.command === "sends_list")).toBe(false);
  });

  it("refuses to switch on an expired Send and sends nothing", async () => {
    const bridge = new FakeBridge()
      .answer("sends_list", () => ({
        sends: [send({ disabled: true, expirationDate: past, deletionDate: future })],
        sendDisabled: false,
        fileDisabled: false,
      }))
      .install();
    const error = vi.spyOn(notify, "error");
    showStatus(account);
    render(<SendsView />);
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: /Wi-Fi/ }));
    fireEvent.click(screen.getByRole("button", { name: "Ativar" }));
    await act(settle);
    expect(error).toHaveBeenCalledWith("A data precisa ser hoje ou no futuro. Edite o envio para escolher uma data nova.");
    expect(bridge.calls.some((c) => c.command === "send_save")).toBe(false);
  });

  it("switches a Send off keeping its own dates", async () => {
    const bridge = new FakeBridge()
      .answer("sends_list", () => ({ sends: [send()], sendDisabled: false, fileDisabled: false }))
      .answer("send_save", () => send({ disabled: true }))
      .install();
    showStatus(account);
    render(<SendsView />);
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: /Wi-Fi/ }));
    fireEvent.click(screen.getByRole("button", { name: "Desativar" }));
    await act(settle);
    const saved = bridge.calls.find((c) => c.command === "send_save")?.args as { id: string; input: Record<string, unknown> };
    expect(saved.id).toBe("s1");
    expect(saved.input).toMatchObject({ disabled: true, text: null, expirationDate: future, deletionDate: future });
    expect(screen.getByRole("button", { name: "Ativar" })).toBeTruthy();
  });

  it("guards the one-time access code until it was copied", async () => {
    new FakeBridge()
      .answer("sends_list", () => ({ sends: [send()], sendDisabled: false, fileDisabled: false }))
      .answer("copy_text", () => null)
      .install();
    showStatus(account);
    render(<SendsView />);
    await act(settle);
    act(() => sendsStore.getState().reveal({ sendId: "s1", name: "Wi-Fi", code: "K3Y-C0D3" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(sendsStore.getState().revealed).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Voltar" }));
    fireEvent.click(screen.getByRole("button", { name: "Copiar código" }));
    await act(settle);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(sendsStore.getState().revealed).toBeNull();
  });
});
