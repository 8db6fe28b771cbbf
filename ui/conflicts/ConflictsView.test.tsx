import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConflictChoice, ConflictView } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { formatDateTime, notify } from "../kit";
import { commandCalls, deferred, settle } from "../stores/test-bridge";
import { initialVaultState, vaultStore } from "../stores/vault";
import { ConflictsView } from "./ConflictsView";

const detectedAt = "2026-12-10T14:30:00Z";

function conflict(cipherId: string, change: Partial<ConflictView> = {}): ConflictView {
  return {
    cipherId,
    local: { Type: 1, Name: `Item ${cipherId}`, Login: { Username: "ana", Password: "aqui" }, Notes: "linha 1\nlinha 2" },
    server: { Type: 1, Name: `Item ${cipherId}`, Login: { Password: "lá" } },
    detectedAt,
    ...change,
  };
}

const listing = (conflicts: number) => ({ items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts });

let success: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  success = vi.spyOn(notify, "success").mockReturnValue(0);
  error = vi.spyOn(notify, "error").mockReturnValue(0);
  vaultStore.setState({ ...initialVaultState });
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
  vaultStore.setState({ ...initialVaultState });
});

async function mount(list: () => unknown, answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const bridge = new FakeBridge().answer("conflicts_list", list).answer("vault_list", () => listing(0));
  for (const [command, fn] of Object.entries(answers)) bridge.answer(command, fn);
  bridge.install();
  render(<ConflictsView />);
  await act(settle);
  return bridge;
}

const cards = () => Array.from(document.querySelectorAll<HTMLElement>(".ts-conflict"));
const button = (card: HTMLElement, name: string) => within(card).getByRole("button", { name }) as HTMLButtonElement;

describe("ConflictsView display", () => {
  it("shows the loading state until the list is answered, and keeps it when the list fails", async () => {
    await mount(() => {
      throw { code: "LOCKED", message: "O cofre está bloqueado" };
    });
    expect(screen.getByRole("status", { name: "Carregando" })).toBeTruthy();
    expect(error.mock.calls.map((c) => c[0])).toEqual(["Não foi possível carregar os conflitos: o cofre está bloqueado"]);
    expect(screen.queryByText("Conflitos de sincronização")).toBeNull();
  });

  it("shows the heading, the explanation and the empty text for no conflict", async () => {
    await mount(() => []);
    expect(screen.getByRole("heading", { name: "Conflitos de sincronização" })).toBeTruthy();
    expect(
      screen.getByText("Estes itens foram alterados aqui e em outro dispositivo antes de sincronizar. Escolha qual versão manter."),
    ).toBeTruthy();
    expect(screen.getByText("Nenhum conflito pendente.")).toBeTruthy();
  });

  it("shows each conflict in order with its date, differences and both sides", async () => {
    const favouriteOnly = conflict("b", {
      local: { Type: 1, Name: "Só favorito", Favorite: true },
      server: { Type: 1, Name: "Só favorito", Favorite: false },
    });
    await mount(() => [conflict("a"), favouriteOnly]);
    const [first, second] = cards();
    expect(cards()).toHaveLength(2);
    const when = "Detectado em " + formatDateTime(detectedAt);
    expect(first.querySelector(".ts-conflict-when")!.textContent).toBe(when + " · diferenças: usuário, senha, notas");
    expect(second.querySelector(".ts-conflict-when")!.textContent).toBe(when);

    const [local, server] = Array.from(first.querySelectorAll<HTMLElement>(".ts-conflict-side"));
    expect(Array.from(local.children).map((e) => e.textContent)).toEqual(["Neste computador", "Item a", "ana", "linha 1\nlinha 2"]);
    // The server version has no user name and no notes: only its name shows.
    expect(Array.from(server.children).map((e) => e.textContent)).toEqual(["No servidor", "Item a"]);
  });
});

describe("ConflictsView resolving", () => {
  it.each<[string, ConflictChoice]>([
    ["Manter a do servidor", "server"],
    ["Manter a deste computador", "local"],
    ["Manter as duas", "both"],
  ])("%s sends the choice %s, then reads the conflicts and the vault again", async (label, choice) => {
    let lists = 0;
    const bridge = await mount(() => (lists++ === 0 ? [conflict("c1"), conflict("c2")] : [conflict("c2")]), {
      conflict_resolve: () => null,
      vault_list: () => listing(1),
    });
    fireEvent.click(button(cards()[0], label));
    await act(settle);
    expect(commandCalls(bridge, "conflict_resolve").map((c) => c.args)).toEqual([{ cipherId: "c1", choice }]);
    expect(success.mock.calls.map((c) => c[0])).toEqual(["Conflito resolvido — será enviado na próxima sincronização"]);
    expect(commandCalls(bridge, "conflicts_list")).toHaveLength(2);
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
    expect(vaultStore.getState().conflicts).toBe(1);
    expect(cards().map((c) => c.dataset.conflict)).toEqual(["c2"]);
  });

  it("shows the empty text after the last conflict is resolved", async () => {
    let lists = 0;
    await mount(() => (lists++ === 0 ? [conflict("c1")] : []), { conflict_resolve: () => null });
    fireEvent.click(button(cards()[0], "Manter as duas"));
    await act(settle);
    expect(screen.getByText("Nenhum conflito pendente.")).toBeTruthy();
  });

  it("keeps the conflict after a refused resolution, reloading nothing", async () => {
    const bridge = await mount(() => [conflict("c1")], {
      conflict_resolve: () => {
        throw { code: "INVALID_INPUT", message: "Escolha inválida" };
      },
    });
    fireEvent.click(button(cards()[0], "Manter a do servidor"));
    await act(settle);
    expect(error.mock.calls.map((c) => c[0])).toEqual(["Não foi possível resolver o conflito: escolha inválida"]);
    expect(success).not.toHaveBeenCalled();
    expect(commandCalls(bridge, "conflicts_list")).toHaveLength(1);
    expect(commandCalls(bridge, "vault_list")).toHaveLength(0);
    expect(cards()).toHaveLength(1);
    expect(button(cards()[0], "Manter a do servidor").disabled).toBe(false);
  });

  it("shows only the conflict being resolved as busy, and moves the mark to a second one", async () => {
    const first = deferred<null>();
    const second = deferred<null>();
    await mount(() => [conflict("c1"), conflict("c2")], {
      conflict_resolve: (args) => (args.cipherId === "c1" ? first.promise : second.promise),
    });
    const busy = (card: HTMLElement) =>
      within(card)
        .getAllByRole("button")
        .map((b) => (b as HTMLButtonElement).disabled);
    fireEvent.click(button(cards()[0], "Manter as duas"));
    await act(settle);
    expect(busy(cards()[0])).toEqual([true, true, true]);
    expect(busy(cards()[1])).toEqual([false, false, false]);
    fireEvent.click(button(cards()[1], "Manter a deste computador"));
    await act(settle);
    expect(busy(cards()[0])).toEqual([false, false, false]);
    expect(busy(cards()[1])).toEqual([true, true, true]);
    await act(async () => {
      first.resolve(null);
      second.resolve(null);
      await settle();
    });
    expect(busy(cards()[1])).toEqual([false, false, false]);
  });
});
