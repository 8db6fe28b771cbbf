import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ItemSummary } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { appStatus, commandCalls, profile, settle, showStatus } from "../stores/test-bridge";
import { initialVaultState, vaultStore, type VaultState } from "../stores/vault";
import { ItemList } from "./ItemList";
import { ItemsHeader } from "./ItemsHeader";
import { item } from "./test-items";

// What happened, in order: each run of the list's filter with its search (and what a test adds).
const events = vi.hoisted(() => [] as string[]);
vi.mock("./filters", async (original) => {
  const filters = await original<typeof import("./filters")>();
  return {
    ...filters,
    keptFilter: () => {
      const filter = filters.keptFilter<ItemSummary>();
      return (...args: Parameters<typeof filter>) => {
        events.push(`filtered "${args[5]}"`);
        return filter(...args);
      };
    },
  };
});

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

  it("draws a typed letter before the list's filter runs, and the list follows", async () => {
    const many = Array.from({ length: 2000 }, (_, i) => item(`i${i}`, { name: `Item ${i}` }));
    show({ items: many, tree: { type: "no-folder" } }, false);
    cleanup();
    // The header's commits, with the field's text, go in among the filters' runs.
    const box = () => document.getElementById("vault-search") as HTMLInputElement;
    render(
      <>
        <Profiler id="header" onRender={() => events.push(`drawn "${box().value}"`)}>
          <ItemsHeader />
        </Profiler>
        <ItemList />
      </>,
    );
    events.length = 0;
    fireEvent.change(box(), { target: { value: "7" } });
    expect(await screen.findByText(`${many.filter((i) => i.name.includes("7")).length} itens`)).toBeTruthy();
    expect(events.slice(0, 2)).toStrictEqual(['drawn "7"', 'filtered "7"']);
  });

  it("searches through the store and opens a new item", async () => {
    show({ selectedId: "x" }, false);
    const box = screen.getByRole("searchbox", { name: "Buscar itens, pastas e coleções" });
    expect(box.id).toBe("vault-search");
    fireEvent.change(box, { target: { value: "banco" } });
    await waitFor(() => expect(vaultStore.getState().search).toBe("banco"));
    fireEvent.click(screen.getByRole("button", { name: "Novo item" }));
    expect(vaultStore.getState()).toMatchObject({ search: "banco", selectedId: null, editing: "new" });
  });
});
