import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { appStatus, commandCalls, profile, settle, showStatus } from "../stores/test-bridge";
import { initialVaultState, vaultStore, type VaultState } from "../stores/vault";
import { ItemsHeader } from "./ItemsHeader";

function show(vault: Partial<VaultState>, sync: boolean) {
  const bridge = new FakeBridge()
    .answer("sync_now", () => ({ state: "ok", lastSyncAt: null, message: null, pending: 0, conflicts: 0, report: null }))
    .answer("vault_list", () => ({ items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 }))
    .install();
  act(() => vaultStore.setState({ ...initialVaultState, loaded: true, ...vault }));
  showStatus(appStatus({ profiles: [profile("p1", sync)], unlockedProfileId: "p1" }));
  render(<ItemsHeader />);
  return bridge;
}
const crumbs = () => Array.from(screen.getByRole("navigation", { name: "Trilha" }).querySelectorAll("span, strong")).map((e) => e.textContent);

afterEach(() => {
  cleanup();
  uninstallBridge();
  vaultStore.setState({ ...initialVaultState });
});

describe("ItemsHeader", () => {
  it.each<[Partial<VaultState>, string[]]>([
    [{ tree: { type: "no-folder" }, mode: "trash", typeFilter: 1 }, ["Cofre", "Lixeira"]],
    [{ tree: { type: "no-folder" }, mode: "favorites", typeFilter: 1 }, ["Cofre", "Pessoal", "Sem pasta", "Favoritos"]],
    [{ tree: { type: "no-folder" }, typeFilter: 3 }, ["Cofre", "Pessoal", "Sem pasta", "Cartão"]],
  ])("breadcrumb of %j", (vault, expected) => {
    show(vault, false);
    expect(crumbs()).toEqual(expected);
  });

  it("offers sync only to an account vault; the reload is left to the sync's status event", async () => {
    const bridge = show({ tree: { type: "no-folder" } }, true);
    fireEvent.click(screen.getByRole("button", { name: "Sincronizar agora" }));
    await act(settle);
    expect(commandCalls(bridge, "sync_now")).toHaveLength(1);
    expect(commandCalls(bridge, "vault_list")).toHaveLength(0);
    cleanup();
    show({}, false);
    expect(screen.queryByRole("button", { name: "Sincronizar agora" })).toBeNull();
  });

  it("searches through the store and opens a new item", () => {
    show({ selectedId: "x" }, false);
    const box = screen.getByRole("searchbox", { name: "Buscar itens, pastas e coleções" });
    expect(box.id).toBe("vault-search");
    fireEvent.change(box, { target: { value: "banco" } });
    fireEvent.click(screen.getByRole("button", { name: "Novo item" }));
    expect(vaultStore.getState()).toMatchObject({ search: "banco", selectedId: null, editing: "new" });
  });
});
