import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { statusStore } from "../stores/status";
import { appStatus, commandCalls, settle } from "../stores/test-bridge";
import { initialVaultState, vaultStore, type VaultState } from "../stores/vault";
import { item } from "../vault/test-items";
import { AuthenticatorView } from "./AuthenticatorView";
import { CameraScanner } from "./CameraScanner";
import { ImageScanner } from "./ImageScanner";

const qr = vi.hoisted(() => ({ text: null as string | null }));
vi.mock("./qr", async (original) => ({ ...(await original<typeof import("./qr")>()), decodeQrFromImage: () => qr.text }));

function migrationOf(names: string[]): string {
  const bytes: number[] = [];
  for (const name of names) {
    const account = [0x0a, 5, 1, 2, 3, 4, 5, 0x12, name.length, ...[...name].map((c) => c.charCodeAt(0)), 0x30, 2];
    bytes.push(0x0a, account.length, ...account);
  }
  return `otpauth-migration://offline?data=${encodeURIComponent(btoa(String.fromCharCode(...bytes)))}`;
}

function setup(vault: Partial<VaultState> = {}) {
  const bridge = new FakeBridge()
    .answer("totp_codes", (args) =>
      Object.fromEntries((args.ids as string[]).map((id) => [id, { code: "123456", remaining: 1, period: id.startsWith("m") ? 60 : 30 }])),
    )
    .answer("vault_save", (args) => ({ id: "new", args }))
    .answer("vault_list", () => ({ items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 }))
    .answer("copy_field", () => null)
    .install();
  act(() => {
    statusStore.setState({ status: appStatus(), loading: false });
    vaultStore.setState({ ...initialVaultState, tree: { type: "no-folder" }, loaded: true, ...vault });
  });
  render(<AuthenticatorView />);
  return bridge;
}
const file = (type = "image/png") => new File(["x"], "qr.png", { type });

beforeEach(() => {
  vi.stubGlobal("createImageBitmap", async () => ({ width: 10, height: 10, close: () => undefined }));
  URL.createObjectURL = () => "blob:preview";
  URL.revokeObjectURL = () => undefined;
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  qr.text = null;
  vaultStore.setState({ ...initialVaultState });
});

describe("AuthenticatorView", () => {
  it("shows the empty text and asks for no codes without entries", async () => {
    const bridge = setup({ items: [item("login")] });
    await act(settle);
    expect(screen.getByText("Nenhum código aqui ainda")).toBeTruthy();
    expect(commandCalls(bridge, "totp_codes")).toEqual([]);
  });

  it("counts every card down from one clock and asks again at a period boundary", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(58_000);
    const intervals = vi.spyOn(globalThis, "setInterval");
    const cards = Array.from({ length: 12 }, (_, i) => item(`${i === 0 ? "m" : "t"}${i}`, { cipherType: 5, name: `Conta ${i}` }));
    const bridge = setup({ items: cards });
    await act(settle);
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(1);
    const m0 = () => screen.getByRole("button", { name: "Copiar código de Conta 0" });
    expect(m0().textContent).toContain("2s");
    await act(async () => {
      vi.advanceTimersByTime(1000);
      await settle();
    });
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(1);
    await act(async () => {
      vi.advanceTimersByTime(1000);
      await settle();
    });
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(2);
    expect(m0().textContent).toContain("60s");
    expect(screen.getByRole("button", { name: "Copiar código de Conta 1" }).textContent).toContain("30s");
    expect(intervals).toHaveBeenCalledTimes(1);
  });

  it("searches names and subtitles, never hosts", async () => {
    setup({
      items: [item("a", { cipherType: 5, name: "Banco", subtitle: "ana@exemplo" }), item("b", { cipherType: 5, name: "Loja", host: "ana.com" })],
    });
    fireEvent.change(screen.getByRole("searchbox", { name: "Buscar código" }), { target: { value: " ANA" } });
    expect(screen.getByRole("button", { name: "Copiar código de Banco" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Copiar código de Loja" })).toBeNull();
    fireEvent.change(screen.getByRole("searchbox", { name: "Buscar código" }), { target: { value: "zz" } });
    expect(screen.getByText("Nenhum código encontrado")).toBeTruthy();
  });

  it("imports every account of a batch QR image into the one placement", async () => {
    const bridge = setup({ tree: { type: "collection", orgId: "o1", collectionId: "c1" } });
    fireEvent.click(screen.getByRole("button", { name: "Adicionar" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("button", { name: "Salvar código" })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("tab", { name: "Imagem" }));
    expect((within(dialog).getByRole("button", { name: "Salvar código" }) as HTMLButtonElement).disabled).toBe(true);
    qr.text = migrationOf(["Site:ana", "bia", "Loja:caio"]);
    fireEvent.change(await screen.findByTestId("qr-file"), { target: { files: [file()] } });
    await act(settle);
    expect(screen.getByRole("tab", { name: "Manual" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Importar todas" }));
    await act(settle);
    const saved = commandCalls(bridge, "vault_save").map(
      (c) => c.args as { id: null; input: { collectionIds: string[]; organizationId: string; data: { Name: string } } },
    );
    expect(saved.map((s) => [s.id, s.input.data.Name, s.input.organizationId, s.input.collectionIds])).toEqual([
      [null, "Site", "o1", ["c1"]],
      [null, "bia", "o1", ["c1"]],
      [null, "Loja", "o1", ["c1"]],
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
  });

  it("picks one batch account, then saves only it; a nameless entry is named Código", async () => {
    const bridge = setup({ tree: { type: "org", orgId: "o1" } });
    fireEvent.click(screen.getByRole("button", { name: "Adicionar" }));
    fireEvent.click(screen.getByRole("tab", { name: "Imagem" }));
    qr.text = migrationOf(["Site:ana", "bia"]);
    fireEvent.change(await screen.findByTestId("qr-file"), { target: { files: [file()] } });
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "bia" }));
    expect(screen.queryByRole("button", { name: "Importar todas" })).toBeNull();
    fireEvent.change(screen.getByLabelText("Conta"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar código" }));
    await act(settle);
    const input = commandCalls(bridge, "vault_save")[0].args.input as { collectionIds: string[]; data: Record<string, unknown> };
    expect(input.collectionIds).toEqual([]);
    expect(input.data).toMatchObject({
      Type: 5,
      Name: "Código",
      Authenticator: { Totp: "AEBAGBAF", Issuer: "", AccountName: "", Algorithm: "SHA1", Digits: 6, Period: 30 },
    });
  });

  it.each([
    ["10", "Período entre 15 e 120 s"],
    ["", "Período entre 15 e 120 s"],
  ])("refuses a period of %j in the dialog", async (period, message) => {
    const bridge = setup();
    fireEvent.click(screen.getByRole("button", { name: "Adicionar" }));
    fireEvent.change(screen.getByLabelText("Chave (secret)"), { target: { value: "JBSWY3DP" } });
    fireEvent.change(screen.getByLabelText("Período (s)"), { target: { value: period } });
    fireEvent.click(screen.getByRole("button", { name: "Salvar código" }));
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(commandCalls(bridge, "vault_save")).toEqual([]);
  });

  it("shows a QR text that is no TOTP address in the dialog and stays on its tab", async () => {
    setup();
    fireEvent.click(screen.getByRole("button", { name: "Adicionar" }));
    fireEvent.click(screen.getByRole("tab", { name: "Imagem" }));
    qr.text = "otpauth://hotp/x?secret=ABCD";
    fireEvent.change(await screen.findByTestId("qr-file"), { target: { files: [file()] } });
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("Tokens HOTP ainda não são suportados. Use TOTP.");
    expect(screen.getByRole("tab", { name: "Imagem" }).getAttribute("aria-selected")).toBe("true");
  });
});

describe("scanners", () => {
  it("decodes the same image twice, ignores a pasted text and reads a pasted screenshot", async () => {
    const onDecoded = vi.fn();
    const onError = vi.fn();
    qr.text = "otpauth://totp/x?secret=A";
    render(<ImageScanner onDecoded={onDecoded} onError={onError} />);
    const input = screen.getByTestId("qr-file");
    for (let i = 0; i < 2; i += 1) fireEvent.change(input, { target: { files: [file()] } });
    await act(settle);
    expect(onDecoded).toHaveBeenCalledTimes(2);
    const scanner = input.parentElement as HTMLElement;
    fireEvent.paste(scanner, { clipboardData: { items: [{ type: "text/plain", getAsFile: () => null }] } });
    fireEvent.paste(scanner, { clipboardData: { items: [{ type: "image/png", getAsFile: () => file() }] } });
    await act(settle);
    expect(onDecoded).toHaveBeenCalledTimes(3);
    fireEvent.change(input, { target: { files: [file("text/plain")] } });
    qr.text = null;
    fireEvent.change(input, { target: { files: [file()] } });
    await act(settle);
    expect(onError.mock.calls).toEqual([
      ["Escolha uma imagem (PNG, JPG…)."],
      ["Não encontrei um QR Code nessa imagem. Tente um recorte maior e nítido."],
    ]);
  });

  it("asks for video only and shows the refusal with a retry", async () => {
    const getUserMedia = vi.fn(async () => {
      throw Object.assign(new Error("no"), { name: "NotAllowedError" });
    });
    vi.stubGlobal("navigator", { mediaDevices: { getUserMedia, enumerateDevices: async () => [] } });
    const onError = vi.fn();
    render(<CameraScanner onDecoded={() => undefined} onError={onError} />);
    await act(settle);
    expect(getUserMedia).toHaveBeenCalledWith({ audio: false, video: { facingMode: "environment" } });
    const message = "O acesso à câmera foi negado. Libere em Configurações do sistema › Privacidade › Câmera.";
    expect(screen.getByText(message)).toBeTruthy();
    expect(onError).toHaveBeenCalledWith(message);
    expect(screen.getByRole("button", { name: "Tentar de novo" })).toBeTruthy();
  });

  it("stops a stream that arrives after the panel is gone", async () => {
    let grant!: (stream: MediaStream) => void;
    const stopTrack = vi.fn();
    vi.stubGlobal("navigator", {
      mediaDevices: { getUserMedia: () => new Promise<MediaStream>((resolve) => (grant = resolve)), enumerateDevices: async () => [] },
    });
    const view = render(<CameraScanner onDecoded={() => undefined} />);
    await act(settle);
    view.unmount();
    await act(async () => {
      grant({ getTracks: () => [{ stop: stopTrack }] } as unknown as MediaStream);
      await settle();
    });
    expect(stopTrack).toHaveBeenCalledTimes(1);
  });

  it("says when the platform offers no camera access", () => {
    vi.stubGlobal("navigator", {});
    render(<CameraScanner onDecoded={() => undefined} />);
    expect(screen.getByText("Este computador não oferece acesso à câmera para o app.")).toBeTruthy();
  });
});
