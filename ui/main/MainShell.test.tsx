import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FakeBridge } from "../bridge/fake-bridge";
import { uninstallBridge } from "../bridge/fake-bridge";
import type { AppStatus } from "../api/types";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, eventBridge, profile, settle } from "../stores/test-bridge";
import { vaultStore } from "../stores/vault";
import { COLLAPSED_KEY } from "./labels";
import { MainShell } from "./MainShell";

const listing = (conflicts = 0) => ({ items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts });
const account = { ...profile("p1", true), tenantSlug: "empresa" };
const update = { enabled: true, current: "1.0.4", available: true, version: "1.1.0", notes: null, mandatory: false };

function unlocked(change: Partial<AppStatus> = {}): AppStatus {
  return appStatus({ profiles: [account], unlockedProfileId: "p1", ...change });
}

function mount(status: AppStatus, answers: Record<string, () => unknown> = {}): FakeBridge {
  const b = eventBridge()
    .answer("vault_list", () => listing())
    .answer("sends_list", () => ({ sends: [], sendDisabled: false, fileDisabled: false }))
    .answer("admin_request", () => ({ data: [] }));
  for (const [command, fn] of Object.entries(answers)) b.answer(command, fn);
  statusStore.setState({ ...initialStatusState, loading: false, status });
  render(<MainShell status={status} />);
  return b;
}

const notices = () => Array.from(document.querySelectorAll(".ts-banner")).map((n) => n.textContent);

beforeEach(() => {
  vaultStore.getState().reset();
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  uninstallBridge();
});

describe("MainShell frame", () => {
  it("shows the update, expired sign-in and conflict notices in that order", async () => {
    mount(unlocked({ sync: { ...appStatus().sync, state: "needs_login" } }), { vault_list: () => listing(2) });
    statusStore.getState().setUpdate(update);
    await act(settle);
    expect(notices()).toEqual([
      "Nova versão 1.1.0 disponível. O app fecha o cofre, instala e abre de novo.Atualizar agora",
      "A sessão da Conta Tessary expirou. Entre de novo para voltar a sincronizar (o cofre local continua funcionando).Entrar",
      "2 itens foram alterados aqui e em outro dispositivo ao mesmo tempo.Resolver",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Resolver" }));
    expect(vaultStore.getState().view).toBe("conflicts");
    fireEvent.click(screen.getByRole("button", { name: "Entrar" }));
    const dialog = screen.getByRole("dialog", { name: "Entrar na Conta Tessary" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Fechar" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["a mandatory update", { ...update, mandatory: true }, "error"],
    ["a sync that is offline", null, "offline"],
  ])("shows no notice for %s", async (_name, pending, state) => {
    mount(unlocked({ sync: { ...appStatus().sync, state } }));
    statusStore.getState().setUpdate(pending);
    await act(settle);
    expect(notices()).toEqual([]);
  });

  it("locks: the vault closes, its stores are emptied and the status loses the open vault", async () => {
    const b = mount(unlocked(), { vault_lock: () => null });
    await act(settle);
    expect(vaultStore.getState().loaded).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Bloquear" }));
    await act(settle);
    expect(commandCalls(b, "vault_lock")).toHaveLength(1);
    expect(vaultStore.getState().loaded).toBe(false);
    expect(statusStore.getState().status?.unlockedProfileId).toBeNull();
  });

  it("names the vault and storage, and offers the sync line only to an account vault", async () => {
    mount(appStatus({ unlockedProfileId: "p1", storage: { ...appStatus().storage!, mode: "postgres" } }));
    await act(settle);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Cofre local");
    // In the title box and, for a local vault, under the account name.
    expect(screen.getAllByText("Servidor da rede")).toHaveLength(2);
    expect(screen.queryByText("Aguardando")).toBeNull();
    cleanup();
    mount(unlocked());
    await act(settle);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("empresa");
    expect(screen.getByText("Aguardando")).toBeTruthy();
  });

  it.each([
    [true, "O cofre fecha e a sessão da Conta Tessary neste computador é encerrada."],
    [false, "O cofre fecha e você volta à escolha de cofres."],
  ])("signs out after the confirmation (account vault: %s)", async (isAccount, text) => {
    const status = isAccount ? unlocked() : appStatus({ unlockedProfileId: "p1" });
    const b = mount(status, { vault_sign_out: () => appStatus({ profiles: status.profiles }) });
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Menu da conta de p1@exemplo.com.br" }));
    expect(!!screen.queryByRole("menuitem", { name: "Sincronizar agora" })).toBe(isAccount);
    fireEvent.click(screen.getByRole("menuitem", { name: "Sair" }));
    const dialog = screen.getByRole("dialog", { name: "Sair do cofre?" });
    expect(dialog.textContent).toContain(text);
    fireEvent.click(within(dialog).getByRole("button", { name: "Sair" }));
    await act(settle);
    expect(commandCalls(b, "vault_sign_out")).toHaveLength(1);
    expect(statusStore.getState().status?.unlockedProfileId).toBeNull();
    expect(vaultStore.getState().loaded).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("remembers the collapsed sidebar", async () => {
    mount(unlocked());
    fireEvent.click(screen.getByRole("button", { name: "Recolher menu" }));
    expect(window.localStorage.getItem(COLLAPSED_KEY)).toBe("1");
    expect(screen.getByRole("button", { name: "Expandir menu" })).toBeTruthy();
    cleanup();
    mount(unlocked());
    expect(screen.getByRole("button", { name: "Expandir menu" })).toBeTruthy();
    await act(settle);
  });

  it("shows a failed vault load as an alert in the content area", async () => {
    mount(unlocked(), {
      vault_list: () => {
        throw { code: "STORE", message: "banco indisponível" };
      },
    });
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("banco indisponível");
  });
});
