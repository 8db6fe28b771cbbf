import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CollectionView, FolderView, OrganizationSummary } from "../api/types";
import { initialVaultState, vaultStore } from "../stores/vault";
import { KEEP_COLLECTIONS, PlacementPicker, type Placement, type PlacementPickerProps } from "./PlacementPicker";

const org = (id: string, usable = true): OrganizationSummary => ({ id, name: `Org ${id}`, orgType: 0, usable, keyChanged: false });
const collection = (id: string, organizationId: string): CollectionView => ({ id, organizationId, name: `Col ${id}` });
const folder = (id: string, parentId: string | null = null, collectionId: string | null = null): FolderView => ({
  id,
  name: `Pasta ${id}`,
  parentId,
  collectionId,
  syncState: "synced",
});

const place = (organizationId: string | null, collectionId: string | null = null, folderId: string | null = null): Placement => ({
  organizationId,
  collectionId,
  folderId,
});

beforeEach(() => {
  act(() =>
    vaultStore.setState({
      ...initialVaultState,
      organizations: [org("A"), org("B"), org("Z", false)],
      collections: [collection("a1", "A"), collection("a2", "A"), collection("b1", "B")],
      folders: [folder("p"), folder("p-sub", "p"), folder("cf", null, "a1"), folder("cf-sub", "cf", "a1"), folder("bf", null, "b1")],
    }),
  );
});
afterEach(() => {
  cleanup();
  vaultStore.setState({ ...initialVaultState });
});

function renderPicker(value: Placement, props: Partial<PlacementPickerProps> = {}) {
  const onChange = vi.fn();
  render(<PlacementPicker value={value} onChange={onChange} {...props} />);
  return onChange;
}

const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;
const optionTexts = (label: string) => [...select(label).options].map((o) => o.textContent);

describe("PlacementPicker choices", () => {
  it("a personal placement offers the usable organizations and the personal folders, indented", () => {
    renderPicker(place(null));
    expect(optionTexts("Organização")).toStrictEqual(["Pessoal (sem organização)", "Org A", "Org B"]);
    expect(screen.queryByLabelText("Coleção")).toBeNull();
    expect(optionTexts("Pasta")).toStrictEqual(["Sem pasta", "Pasta p", "\u00a0\u00a0\u00a0Pasta p-sub"]);
  });

  it("an unusable organization is offered only when it is the chosen one", () => {
    renderPicker(place("Z"));
    expect(optionTexts("Organização")).toStrictEqual(["Pessoal (sem organização)", "Org A", "Org B", "Org Z"]);
  });

  it("without organizations there is no organization select", () => {
    act(() => vaultStore.setState({ organizations: [] }));
    renderPicker(place(null));
    expect(screen.queryByLabelText("Organização")).toBeNull();
    expect(screen.getByLabelText("Pasta")).toBeTruthy();
  });

  it("a collection with folders offers only its own folders under 'Pasta na coleção'", () => {
    renderPicker(place("A", "a1"));
    expect(optionTexts("Coleção")).toStrictEqual(["Sem coleção", "Col a1", "Col a2"]);
    expect(optionTexts("Pasta na coleção")).toStrictEqual(["Sem pasta", "Pasta cf", "\u00a0\u00a0\u00a0Pasta cf-sub"]);
  });

  it.each([
    ["no collection", place("A", null)],
    ["a collection without folders", place("A", "a2")],
    ["the keep choice", place("A", KEEP_COLLECTIONS)],
  ])("with %s the folder select is hidden", (_label, value) => {
    renderPicker(value, { keepCollections: 3 });
    expect(screen.queryByLabelText("Pasta na coleção")).toBeNull();
    expect(screen.queryByLabelText("Pasta")).toBeNull();
  });

  it.each([
    [3, ["Manter as 3 coleções atuais", "Sem coleção", "Col a1", "Col a2"]],
    [1, ["Sem coleção", "Col a1", "Col a2"]],
    [0, ["Sem coleção", "Col a1", "Col a2"]],
  ])("keepCollections %i", (count, options) => {
    renderPicker(place("A", count > 1 ? KEEP_COLLECTIONS : null), { keepCollections: count });
    expect(optionTexts("Coleção")).toStrictEqual(options);
    if (count > 1) expect(select("Coleção").value).toBe(KEEP_COLLECTIONS);
  });

  it("a locked organization is disabled and shows its hint; unlocked, the hint is not shown", () => {
    renderPicker(place("A", "a1"), { orgLocked: true, orgHint: "Itens com anexos não mudam de cofre." });
    expect(select("Organização").disabled).toBe(true);
    expect(screen.getByText("Itens com anexos não mudam de cofre.")).toBeTruthy();
    cleanup();
    renderPicker(place("A", "a1"), { orgHint: "Itens com anexos não mudam de cofre." });
    expect(select("Organização").disabled).toBe(false);
    expect(screen.queryByText("Itens com anexos não mudam de cofre.")).toBeNull();
  });
});

describe("PlacementPicker changes", () => {
  it.each([
    ["to another organization resets collection and folder", place("A", "a1", "cf"), "Organização", "B", place("B")],
    ["to personal resets everything", place("A", "a1", "cf"), "Organização", "", place(null)],
    ["from personal keeps no folder", place(null, null, "p"), "Organização", "A", place("A")],
    ["the keep choice does not survive an organization change", place("A", KEEP_COLLECTIONS), "Organização", "B", place("B")],
    ["a collection resets the folder", place("A", "a1", "cf"), "Coleção", "a2", place("A", "a2")],
    ["'Sem coleção' is null", place("A", "a1"), "Coleção", "", place("A")],
    ["choosing keep again", place("A", "a1"), "Coleção", KEEP_COLLECTIONS, place("A", KEEP_COLLECTIONS)],
    ["a folder changes only the folder", place("A", "a1"), "Pasta na coleção", "cf-sub", place("A", "a1", "cf-sub")],
    ["'Sem pasta' is null", place(null, null, "p"), "Pasta", "", place(null)],
  ])("%s", (_label, value, label, choice, expected) => {
    const onChange = renderPicker(value, { keepCollections: 3 });
    fireEvent.change(select(label), { target: { value: choice } });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith(expected);
  });

  it("an organization change keeps a collection that belongs to the new organization", () => {
    // A placement whose collection already lies in B (as after a tree selection) keeps it when B is chosen.
    const onChange = renderPicker(place("A", "b1"));
    fireEvent.change(select("Organização"), { target: { value: "B" } });
    expect(onChange).toHaveBeenCalledWith(place("B", "b1"));
  });
});

describe("PlacementPicker with a placement the listing does not hold", () => {
  it("shows the unknown organization and collection as themselves, not as the first option", () => {
    renderPicker(place("gone", "gone-col"), { orgLocked: true });
    expect(select("Organização").selectedOptions[0]?.textContent).toBe("Organização");
    expect(select("Coleção").selectedOptions[0]?.textContent).toBe("Coleção");
  });
});
