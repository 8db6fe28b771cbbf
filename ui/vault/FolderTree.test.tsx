import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CollectionView, FolderView, OrganizationSummary } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { statusStore } from "../stores/status";
import { appStatus, commandCalls, profile, settle } from "../stores/test-bridge";
import { initialVaultState, vaultStore, type VaultState } from "../stores/vault";
import { FolderTree } from "./FolderTree";
import { item } from "./test-items";

const folder = (id: string, name: string, parentId: string | null = null, collectionId: string | null = null): FolderView => ({
  id,
  name,
  parentId,
  collectionId,
  syncState: "synced",
});
const org = (change: Partial<OrganizationSummary> = {}): OrganizationSummary => ({
  id: "o1",
  name: "Acme Time",
  orgType: 0,
  usable: true,
  keyChanged: false,
  ...change,
});
const collections: CollectionView[] = [{ id: "c1", organizationId: "o1", name: "Time Dev" }];

function show(vault: Partial<VaultState>, sync = false, scope: "vault" | "authenticator" = "vault") {
  const bridge = new FakeBridge()
    .answer("vault_list", () => ({
      items: vault.items ?? [],
      folders: vault.folders ?? [],
      organizations: vault.organizations ?? [],
      collections: vault.collections ?? [],
      pending: 0,
      conflicts: 0,
    }))
    .answer("folder_delete", () => null)
    .answer("folder_create", () => null)
    .answer("organization_delete", () => null)
    .install();
  act(() => {
    statusStore.setState({ status: appStatus({ profiles: [profile("p1", sync)], unlockedProfileId: "p1" }), loading: false });
    vaultStore.setState({ ...initialVaultState, tree: { type: "no-folder" }, loaded: true, ...vault });
  });
  render(<FolderTree scope={scope} />);
  return bridge;
}
const rowOf = (name: string) => screen.getByText(name).closest(".ts-tree-row") as HTMLElement;
// A row's actions are drawn once it is pointed at.
function actionOf(rowName: string, label: string): HTMLElement {
  const row = rowOf(rowName);
  fireEvent.mouseEnter(row);
  return within(row).getByRole("button", { name: label });
}

afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
  vaultStore.setState({ ...initialVaultState });
});

describe("FolderTree", () => {
  it.each([
    [false, null],
    [true, "Nova organização"],
  ])("a new user (sync %s) sees Pessoal with 0 and Sem pasta", (sync, offer) => {
    show({}, sync);
    expect(rowOf("Pessoal").textContent).toContain("0");
    expect(screen.getByText("Sem pasta")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Nova organização" })?.textContent?.trim() ?? null).toBe(offer);
  });

  it.each([
    ["   ", "Dê um nome à pasta"],
    ["x".repeat(201), "Nome muito longo"],
  ])("refuses the folder name %j with a toast and sends nothing", async (name, message) => {
    const error = vi.spyOn(notify, "error");
    const bridge = show({});
    fireEvent.click(actionOf("Pessoal", "Nova pasta pessoal"));
    const input = screen.getByPlaceholderText("Nome da pasta");
    fireEvent.change(input, { target: { value: name } });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(settle);
    expect(error).toHaveBeenCalledWith(message);
    expect(commandCalls(bridge, "folder_create")).toEqual([]);
  });

  it("creates a subfolder of a collection folder with its parent only", async () => {
    const bridge = show({ organizations: [org()], collections, folders: [folder("cf", "Projetos", null, "c1")] });
    fireEvent.click(screen.getByRole("button", { name: "Expandir" }));
    fireEvent.click(actionOf("Projetos", "Nova subpasta"));
    const input = screen.getByPlaceholderText("Nome da pasta");
    fireEvent.change(input, { target: { value: "  Sub  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(settle);
    expect(commandCalls(bridge, "folder_create").map((c) => c.args)).toEqual([{ name: "Sub", parentId: "cf", collectionId: null }]);
  });

  it("sends one folder creation for two quick Enters", async () => {
    const bridge = show({});
    fireEvent.click(actionOf("Pessoal", "Nova pasta pessoal"));
    const input = screen.getByPlaceholderText("Nome da pasta");
    fireEvent.change(input, { target: { value: "Casa" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(settle);
    expect(commandCalls(bridge, "folder_create").map((c) => c.args)).toEqual([{ name: "Casa", parentId: null, collectionId: null }]);
    expect(screen.queryByPlaceholderText("Nome da pasta")).toBeNull();
  });

  it("counts a personal folder with its subfolders and selects it", () => {
    show({ folders: [folder("f1", "Casa"), folder("f2", "Contas", "f1")], items: [item("a", { folderId: "f1" }), item("b", { folderId: "f2" })] });
    expect(rowOf("Casa").textContent).toContain("2");
    fireEvent.click(screen.getByText("Casa"));
    expect(vaultStore.getState().tree).toEqual({ type: "folder", folderId: "f1" });
  });

  it("deleting the selected folder inside a collection moves the selection to Sem pasta", async () => {
    const bridge = show({
      organizations: [org()],
      collections,
      folders: [folder("cf", "Projetos", null, "c1")],
      tree: { type: "collection-folder", orgId: "o1", collectionId: "c1", folderId: "cf" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Expandir" }));
    fireEvent.click(actionOf("Projetos", "Excluir"));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Excluir a pasta “Projetos”?");
    fireEvent.click(within(dialog).getByRole("button", { name: "Excluir" }));
    await act(settle);
    expect(commandCalls(bridge, "folder_delete").map((c) => c.args)).toEqual([{ id: "cf" }]);
    expect(vaultStore.getState().tree).toEqual({ type: "no-folder" });
  });

  it("asks for the organization's exact name before deleting it, and starts empty when reopened", async () => {
    const bridge = show({ organizations: [org()], collections, tree: { type: "org", orgId: "o1" } }, true);
    const openDelete = () => fireEvent.click(actionOf("Acme Time", "Excluir organização"));
    openDelete();
    const confirm = () => within(screen.getByRole("dialog")).getByRole("button", { name: "Excluir" }) as HTMLButtonElement;
    const box = () => screen.getByPlaceholderText("Acme Time") as HTMLInputElement;
    for (const typed of ["acme time", "Acme  Time"]) {
      fireEvent.change(box(), { target: { value: typed } });
      expect(confirm().disabled).toBe(true);
    }
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancelar" }));
    openDelete();
    expect(box().value).toBe("");
    fireEvent.change(box(), { target: { value: "  Acme Time " } });
    expect(confirm().disabled).toBe(false);
    fireEvent.click(confirm());
    await act(settle);
    expect(commandCalls(bridge, "organization_delete").map((c) => c.args)).toEqual([{ id: "o1" }]);
    expect(vaultStore.getState().tree).toEqual({ type: "no-folder" });
  });

  it.each<[string, Partial<OrganizationSummary>, string[], string[]]>([
    ["a member", { orgType: 2 }, ["Nova pasta na coleção"], ["Nova coleção", "Gerenciar acesso", "Renomear coleção", "Excluir organização"]],
    ["an admin", { orgType: 1 }, ["Nova coleção", "Renomear organização", "Gerenciar acesso"], ["Excluir organização"]],
    ["a changed key", { keyChanged: true, usable: false }, ["Chave da organização Acme Time alterada"], ["Nova coleção", "Nova pasta na coleção"]],
  ])("offers %s only its actions", (_label, change, offered, absent) => {
    show({ organizations: [org(change)], collections }, true);
    for (const row of document.querySelectorAll(".ts-tree-row")) fireEvent.mouseEnter(row);
    for (const name of offered) expect(screen.getAllByRole("button", { name }).length).toBeGreaterThan(0);
    for (const name of absent) expect(screen.queryByRole("button", { name })).toBeNull();
  });

  it("filters names into a flat list and selects a collection folder through its collection", () => {
    show({ organizations: [org()], collections, folders: [folder("cf", "Time docs", null, "c1")] });
    fireEvent.change(screen.getByRole("searchbox", { name: "Filtrar pastas e coleções" }), { target: { value: "  TIME " } });
    expect(screen.getByText("Acme Time")).toBeTruthy();
    expect(screen.getByText("Time Dev · Acme Time")).toBeTruthy();
    fireEvent.click(screen.getByText("Time docs · Time Dev"));
    expect(vaultStore.getState().tree).toEqual({ type: "collection-folder", orgId: "o1", collectionId: "c1", folderId: "cf" });
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "zz" } });
    expect(screen.getByText("Nada corresponde a “zz”.")).toBeTruthy();
  });

  it("Pessoal selects every personal item; its chevron alone folds the section", () => {
    show({ folders: [folder("f1", "Casa")], items: [item("a"), item("b", { folderId: "f1" }), item("c", { organizationId: "o1" })] });
    expect(rowOf("Pessoal").textContent).toContain("2");
    fireEvent.click(screen.getByText("Pessoal"));
    expect(vaultStore.getState().tree).toEqual({ type: "personal" });
    expect(screen.getByText("Pessoal").closest("button")?.getAttribute("aria-current")).toBe("true");
    expect(screen.getByText("Casa")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Recolher Pessoal" }));
    expect(screen.queryByText("Casa")).toBeNull();
    expect(vaultStore.getState().tree).toEqual({ type: "personal" });
  });

  it("offers a folder's whole name in its tooltip, as a narrow row cuts it", () => {
    show({ folders: [folder("f1", "Operações financeiras da empresa")] });
    expect(screen.getByText("Operações financeiras da empresa").getAttribute("title")).toBe("Operações financeiras da empresa");
  });

  it("draws top-level folders as siblings of Sem pasta, in the same list and with the same room in front", () => {
    show({ folders: [folder("f1", "Casa"), folder("f2", "Contas", "f1")] });
    const noFolder = rowOf("Sem pasta");
    const casa = rowOf("Casa");
    expect(casa.closest("ul")).toBe(noFolder.closest("ul"));
    expect(casa.style.paddingLeft).toBe(noFolder.style.paddingLeft);
    // Both rows start with the expander's room, then the main button.
    expect(noFolder.firstElementChild?.className).toBe("ts-tree-expander");
    expect(casa.firstElementChild?.className).toBe("ts-tree-expander");
  });

  it("counts only authenticator entries in the authenticator scope", () => {
    show({ items: [item("a"), item("b", { cipherType: 5 }), item("c", { cipherType: 5 })] }, false, "authenticator");
    expect(rowOf("Pessoal").textContent).toContain("2");
  });
});

describe("FolderTree keyboard", () => {
  const stops = () =>
    Array.from(screen.getByRole("region", { name: "Pastas e coleções" }).querySelectorAll<HTMLElement>("button, input, [tabindex]"))
      .filter((el) => el.tabIndex >= 0)
      .map((el) => el.getAttribute("aria-label") ?? el.textContent);

  it("is the filter and one stop for the rows on the current node; the width handle is no stop", () => {
    show({ folders: [folder("f1", "Bancos"), folder("f2", "Casa")], tree: { type: "folder", folderId: "f2" } });
    expect(stops()).toStrictEqual(["Filtrar pastas e coleções", "Casa"]);
  });

  it("builds a row's actions only once the row is pointed at or takes the focus, and adds no Tab stop", () => {
    show({ folders: [folder("f1", "Bancos"), folder("f2", "Casa")] });
    const actions = (name: string) =>
      within(rowOf(name))
        .queryAllByRole("button")
        .map((el) => el.getAttribute("aria-label"));
    expect(actions("Bancos")).toStrictEqual(["Expandir", null]);
    fireEvent.mouseEnter(rowOf("Bancos"));
    fireEvent.mouseLeave(rowOf("Bancos"));
    act(() => screen.getByText("Casa").closest("button")!.focus());
    for (const name of ["Bancos", "Casa"]) expect(actions(name)).toStrictEqual(["Expandir", null, "Nova subpasta", "Renomear", "Excluir"]);
    expect(stops()).toStrictEqual(["Filtrar pastas e coleções", "Casa"]);
    expect(within(rowOf("Sem pasta")).queryAllByRole("button")).toHaveLength(1);
  });

  it("moves through the rows' buttons in order with the arrows, and leaves the filter's arrows alone", () => {
    show({ folders: [folder("f1", "Bancos")] });
    const current = screen.getByRole("button", { name: /Sem pasta/ });
    act(() => current.focus());
    fireEvent.keyDown(current, { key: "ArrowDown" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Expandir");
    expect(rowOf("Bancos").contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Bancos");
    expect(stops()).toStrictEqual(["Filtrar pastas e coleções", "Bancos"]);
    // The row's actions, drawn as it took the focus, come next and are no Tab stops of their own.
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Nova subpasta");
    expect(stops()).toStrictEqual(["Filtrar pastas e coleções", "Nova subpasta"]);
    fireEvent.keyDown(document.activeElement!, { key: "Home" });
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Recolher Pessoal");
    // The filter's own arrows move its caret, not the rows.
    const filter = screen.getByLabelText("Filtrar pastas e coleções");
    act(() => filter.focus());
    expect(fireEvent.keyDown(filter, { key: "ArrowDown" })).toBe(true);
    expect(document.activeElement).toBe(filter);
  });
});
