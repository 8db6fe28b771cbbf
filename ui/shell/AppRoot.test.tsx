import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../bridge/fake-bridge";
import { uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit/toast";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, deferred, emit, eventBridge, settle } from "../stores/test-bridge";
import { vaultStore } from "../stores/vault";
import { item } from "../vault/test-items";
import { AppRoot } from "./AppRoot";
import { MainShellScreen } from "./screens";

const listing = { items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 };

function bridgeAnswering(status: unknown): FakeBridge {
  return eventBridge()
    .answer("app_status", () => status)
    .answer("vault_list", () => listing);
}

async function mount() {
  const view = render(<AppRoot />);
  await act(settle);
  return view;
}

// A loaded machine may take seconds to bring in a chunk's modules the first time.
const chunkWait = { timeout: 15_000 };

const route = (container: HTMLElement) => container.querySelector("[data-route]")?.getAttribute("data-route");

beforeEach(() => {
  statusStore.setState({ ...initialStatusState });
  vaultStore.getState().reset();
});
afterEach(() => {
  cleanup();
  uninstallBridge();
});

describe("AppRoot", () => {
  it("shows Iniciando until the first answer, marked as started", async () => {
    const answer = deferred<unknown>();
    eventBridge().answer("app_status", () => answer.promise);
    const { container } = render(<AppRoot />);
    expect(screen.getByRole("status", { name: "Iniciando" })).toBeTruthy();
    expect(container.querySelector('[data-started="true"]')).not.toBeNull();
    await act(async () => {
      answer.resolve(appStatus());
      await settle();
    });
    expect(route(container)).toBe("unlock");
  });

  it("a failed first status shows the start-up failure text", async () => {
    eventBridge().answer("app_status", () => {
      throw { code: "IO", message: "disco indisponível" };
    });
    await mount();
    expect(screen.getByRole("alert").textContent).toBe("Não foi possível iniciar o Tessary: disco indisponível");
  });

  it("registers the three root events and loads the vault once unlocked", async () => {
    const bridge = bridgeAnswering(appStatus({ unlockedProfileId: "p1" }));
    const { container } = await mount();
    expect(route(container)).toBe("main");
    // The unlocked layout is a chunk of its own: it subscribes and loads the vault once its code has come.
    await vi.waitFor(() => expect(commandCalls(bridge, "vault_list").length).toBeGreaterThan(0), chunkWait);
    const events = commandCalls(bridge, "plugin:event|listen").map((c) => c.args.event);
    expect(events).toEqual(expect.arrayContaining(["sync-status", "vault-locked", "update-available", "vault-changed"]));
  });

  it("an unlock shows the main screen with the vault's rows in its first drawing: no loading screen before them", async () => {
    const listed = deferred<unknown>();
    const bridge = bridgeAnswering(appStatus())
      .answer("vault_unlock", () => appStatus({ unlockedProfileId: "p1" }))
      .answer("vault_list", () => listed.promise);
    const { container } = await mount();
    await MainShellScreen.preload();
    // What each change of the document that first holds the main screen shows.
    const firstMain: { rows: string[]; opening: boolean }[] = [];
    const watch = new MutationObserver(() => {
      if (firstMain.length > 0 || !container.querySelector('[data-screen="main"]')) return;
      const rows = [...container.querySelectorAll('[role="option"] .ts-item-name-text')].map((row) => row.textContent ?? "");
      firstMain.push({ rows, opening: screen.queryByRole("status", { name: "Abrindo o cofre" }) !== null });
    });
    watch.observe(container, { subtree: true, childList: true });
    fireEvent.change(screen.getByLabelText("Senha mestra"), { target: { value: "certa" } });
    fireEvent.click(screen.getByRole("button", { name: "Desbloquear" }));
    await vi.waitFor(() => expect(commandCalls(bridge, "vault_list")).toHaveLength(1));
    // The listing's answer comes in a task of its own: the page has its turn before it.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    listed.resolve({ ...listing, items: [item("i1", { name: "Banco" })] });
    await vi.waitFor(() => expect(firstMain).toHaveLength(1), chunkWait);
    watch.disconnect();
    expect(firstMain[0]).toStrictEqual({ rows: ["Banco"], opening: false });
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
  });

  it("vault-locked empties the vault and falls to the unlock screen", async () => {
    const bridge = bridgeAnswering(appStatus({ unlockedProfileId: "p1" }));
    const { container } = await mount();
    await vi.waitFor(() => expect(vaultStore.getState().loaded).toBe(true), chunkWait);
    await act(async () => {
      emit(bridge, "vault-locked", null);
      await settle();
    });
    expect(route(container)).toBe("unlock");
    expect(vaultStore.getState().loaded).toBe(false);
  });

  it("a mandatory update takes the window; a later unavailable one gives it back", async () => {
    const bridge = bridgeAnswering(appStatus({ unlockedProfileId: "p1" }));
    const { container } = await mount();
    const update = { enabled: true, current: "1.0.4", available: true, version: "1.2.0", notes: "Correções\nimportantes", mandatory: true };
    await act(async () => emit(bridge, "update-available", update));
    expect(screen.getByRole("heading").textContent).toBe("Atualização obrigatória");
    expect(screen.getByText(/^A versão 1\.0\.4 não é mais suportada/).textContent).toBe(
      "A versão 1.0.4 não é mais suportada. Instale a versão 1.2.0 para continuar; seus dados ficam onde estão.",
    );
    await act(async () => emit(bridge, "update-available", { ...update, available: false }));
    expect(route(container)).toBe("main");
  });

  it("a failed install shows the error and enables the button again", async () => {
    const bridge = bridgeAnswering(appStatus()).answer("updates_install", () => {
      throw { code: "NO_UPDATE", message: "Você já está na versão mais recente" };
    });
    await mount();
    await act(async () => emit(bridge, "update-available", { available: true, mandatory: true, current: "1", version: "2", notes: null }));
    const button = screen.getByRole("button", { name: "Atualizar agora" }) as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(button);
      await settle();
    });
    expect(screen.getByRole("alert").textContent).toBe("Você já está na versão mais recente");
    expect(button.disabled).toBe(false);
  });

  it("a failed mandatory install keeps the screen and offers the package's address and a way to close", async () => {
    const bridge = bridgeAnswering(appStatus())
      .answer("updates_install", () => {
        throw { code: "UPDATE_FAILED", message: "Não foi possível atualizar: o pacote foi assinado com outra chave" };
      })
      .answer("app_quit", () => null);
    const { container } = await mount();
    const url = "https://atualizacoes.tessary.app/pacotes/tessary_2.0.0_amd64.deb";
    await act(async () =>
      emit(bridge, "update-available", { available: true, mandatory: true, current: "1", version: "2.0.0", notes: null, downloadUrl: url }),
    );
    expect(screen.queryByRole("button", { name: "Sair do Tessary" })).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Atualizar agora" }));
      await settle();
    });
    expect(route(container)).not.toBe("main");
    expect((screen.getByLabelText("Você pode baixar o pacote da versão 2.0.0 e instalá-lo à mão:") as HTMLInputElement).value).toBe(url);
    expect(screen.getByText(/pede a atualização de novo/)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sair do Tessary" }));
      await settle();
    });
    expect(commandCalls(bridge, "app_quit")).toHaveLength(1);
  });

  it("a page loaded after a failed install's lock says why on the unlock screen and again on the mandatory screen", async () => {
    const url = "https://atualizacoes.tessary.app/pacotes/tessary_2.0.0_amd64.deb";
    const reason = "Não foi possível atualizar: o download do pacote respondeu com o status 503";
    const update = { enabled: true, current: "1.0.4", available: true, version: "2.0.0", notes: null, mandatory: true, downloadUrl: url };
    const kept = [[{ kind: "update-failed", error: { code: "UPDATE_FAILED", message: reason }, update }], []];
    const bridge = bridgeAnswering(appStatus())
      .answer("page_notices", () => kept.shift() ?? [])
      .answer("app_quit", () => null);
    const { container } = await mount();
    await screen.findByRole("alert", {}, chunkWait);
    expect(route(container)).toBe("unlock");
    expect(screen.getByRole("alert").textContent).toBe(reason);
    expect((screen.getByLabelText("Você pode baixar o pacote da versão 2.0.0 e instalá-lo à mão:") as HTMLInputElement).value).toBe(url);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sair do Tessary" }));
      await settle();
    });
    expect(commandCalls(bridge, "app_quit")).toHaveLength(1);

    await act(async () => statusStore.getState().setStatus(appStatus({ unlockedProfileId: "p1" })));
    expect(route(container)).toBe("mandatory-update");
    expect(screen.getByRole("alert").textContent).toBe(reason);
    expect(screen.getByRole("button", { name: "Sair do Tessary" })).toBeTruthy();
    expect((screen.getByLabelText("Você pode baixar o pacote da versão 2.0.0 e instalá-lo à mão:") as HTMLInputElement).value).toBe(url);
  });

  it("takes what the program keeps for the page when it loads and whenever the program says it kept more", async () => {
    const success = vi.spyOn(notify, "success");
    const kept: unknown[][] = [[], [{ kind: "storage-changed" }]];
    const bridge = bridgeAnswering(appStatus()).answer("page_notices", () => kept.shift() ?? []);
    await mount();
    expect(commandCalls(bridge, "page_notices")).toHaveLength(1);
    expect(success).not.toHaveBeenCalled();
    await act(async () => {
      emit(bridge, "notice-kept", null);
      await settle();
    });
    expect(success).toHaveBeenCalledWith("Armazenamento alterado — desbloqueie o cofre no banco novo");
    success.mockRestore();
  });

  it("taken down before its registrations answer, it leaves no subscription behind", async () => {
    const registrations = deferred<number>();
    const bridge = eventBridge()
      .answer("app_status", () => appStatus())
      .answer("plugin:event|listen", () => registrations.promise);
    const view = render(<AppRoot />);
    view.unmount();
    await act(async () => {
      registrations.resolve(5);
      await settle();
    });
    const listened = commandCalls(bridge, "plugin:event|listen").length;
    expect(commandCalls(bridge, "plugin:event|unlisten")).toHaveLength(listened);
  });
});
