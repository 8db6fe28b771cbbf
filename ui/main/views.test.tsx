import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialVaultState, vaultStore } from "../stores/vault";
import { item } from "../vault/test-items";
import { ItemsLayout } from "./views";

// Each render of the folder tree, counted by a stand-in that draws the real one.
const treeRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("../vault", async (original) => {
  const vault = await original<typeof import("../vault")>();
  return {
    ...vault,
    FolderTree: (props: Parameters<typeof vault.FolderTree>[0]) => {
      treeRenders.count += 1;
      return vault.FolderTree(props);
    },
  };
});
vi.mock("../detail", async () => ({ ItemDetailView: (await import("./test-views")).ItemDetailView }));
vi.mock("../editor", async () => ({ ItemEditor: (await import("./test-views")).ItemEditor }));

afterEach(() => {
  cleanup();
  vaultStore.setState({ ...initialVaultState });
});

describe("ItemsLayout", () => {
  it("filters the list and the detail pane on a search without drawing the folder tree again", () => {
    const items = [item("a", { name: "Banco" }), item("b", { name: "Correio" })];
    act(() => vaultStore.setState({ ...initialVaultState, loaded: true, items, tree: { type: "all" }, selectedId: "b" }));
    render(<ItemsLayout />);
    expect(document.querySelector('[data-slot="item-detail"]')?.getAttribute("data-id")).toBe("b");
    const drawn = treeRenders.count;
    act(() => vaultStore.getState().setSearch("banco"));
    expect(screen.getByText("1 item")).toBeTruthy();
    // The selection is hidden by the search: the pane no longer shows it.
    expect(document.querySelector('[data-slot="item-detail"]')).toBeNull();
    expect(treeRenders.count).toBe(drawn);
  });
});
