import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppStatus, SyncStatus } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { rolesStore } from "../stores/roles";
import { sendsStore, type StoredSend } from "../stores/sends";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, profile, settle } from "../stores/test-bridge";
import { vaultStore } from "../stores/vault";
import { COLLAPSED_KEY } from "./labels";
import { Sidebar } from "./Sidebar";

const accountVault = (change: Partial<AppStatus> = {}) =>
  appStatus({ profiles: [{ ...profile("p1", true), name: "Ana Lima" }], unlockedProfileId: "p1", ...change });
const localVault = (change: Partial<AppStatus> = {}) => appStatus({ unlockedProfileId: "p1", ...change });
const sync = (state: string, lastSyncAt: string | null = null): SyncStatus => ({ ...appStatus().sync, state, lastSyncAt });
const listing = { items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 };

function show(status: AppStatus, bridge = new FakeBridge()) {
  bridge.install();
  statusStore.setState({ ...initialStatusState, loading: false, status });
  render(<Sidebar />);
  return bridge;
}

const nav = () => screen.getByRole("navigation", { name: "Principal" });
/** The navigation's entries and section headings, in order. */
const navNames = () => Array.from(nav().querySelectorAll("button, h2")).map((el) => (el.tagName === "H2" ? `# ${el.textContent}` : el.textContent));
const current = () =>
  within(nav())
    .queryAllByRole("button", { current: "page" })
    .map((b) => b.textContent);

const base = ["Todos os itens", "Favoritos", "Sem organização", "Lixeira"];
const types = ["# Tipos", "Logins", "Cartões", "Identidades", "Notas seguras"];
const tools = ["# Ferramentas", "Autenticador", "Gerador de senhas", "Envios seguros"];
const tail = ["Configurações", "Ajuda"];

beforeEach(() => {
  vaultStore.getState().reset();
  sendsStore.getState().reset();
  rolesStore.getState().reset();
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});

// Each case renders the whole sidebar; a busy machine needs more than the default time.
describe("Sidebar navigation", { timeout: 20_000 }, () => {
  const sends = [{ id: "s1" }, { id: "s2" }] as unknown as StoredSend[];

  it.each([
    ["a local vault, even with roles left in the store", localVault(), ["owner"], [...base, ...types, ...tools, ...tail]],
    ["an account vault of a member", accountVault(), ["member"], [...base, ...types, ...tools.slice(0, 3), "Envios seguros2", ...tail]],
    [
      "an account vault of an admin",
      accountVault(),
      ["admin"],
      [
        ...base,
        ...types,
        ...tools.slice(0, 3),
        "Envios seguros2",
        "# Administração",
        "Visão geral",
        "Membros",
        "Papéis",
        "Auditoria",
        "# App",
        ...tail,
      ],
    ],
    [
      "an account vault of an owner",
      accountVault(),
      ["owner"],
      [
        ...base,
        ...types,
        ...tools.slice(0, 3),
        "Envios seguros2",
        "# Administração",
        "Visão geral",
        "Membros",
        "Papéis",
        "Políticas",
        "SSO e SCIM",
        "Auditoria",
        "Workspace",
        "# App",
        ...tail,
      ],
    ],
  ])("offers %s its entries", (_name, status, roles, expected) => {
    sendsStore.setState({ sends });
    rolesStore.setState({ roles, loaded: true });
    show(status);
    expect(navNames()).toEqual(expected);
  });

  it("shows the conflicts entry with its count only while there are conflicts", () => {
    show(localVault());
    expect(within(nav()).queryByRole("button", { name: /Conflitos/ })).toBeNull();
    act(() => vaultStore.setState({ conflicts: 3 }));
    const entry = within(nav()).getByRole("button", { name: /Conflitos/ });
    expect(entry.textContent).toBe("Conflitos3");
    expect(entry.querySelector(".ts-nav-count-danger")?.textContent).toBe("3");
    fireEvent.click(entry);
    expect(vaultStore.getState().view).toBe("conflicts");
    expect(current()).toEqual(["Conflitos3"]);
    act(() => vaultStore.setState({ conflicts: 0 }));
    expect(within(nav()).queryByRole("button", { name: /Conflitos/ })).toBeNull();
  });

  it.each([
    [{ view: "items", mode: "all", typeFilter: null }, ["Todos os itens"]],
    [{ view: "items", mode: "all", typeFilter: 4 }, ["Identidades"]],
    [{ view: "items", mode: "favorites", typeFilter: 1 }, ["Favoritos"]],
    [{ view: "items", mode: "trash", typeFilter: null }, ["Lixeira"]],
    [{ view: "generator", mode: "all", typeFilter: null }, ["Gerador de senhas"]],
    [{ view: "settings", mode: "all", typeFilter: null }, ["Configurações"]],
    [{ view: "admin-audit", mode: "all", typeFilter: null }, ["Auditoria"]],
    // A view with no entry of its own marks none.
    [{ view: "account", mode: "all", typeFilter: null }, []],
  ] as const)("marks the current page for %j", (state, expected) => {
    rolesStore.setState({ roles: ["admin"], loaded: true });
    vaultStore.setState(state);
    show(accountVault());
    expect(current()).toEqual(expected);
  });

  it("lists by mode and type, leaving the selection and the editor", () => {
    vaultStore.setState({ view: "authenticator", mode: "favorites", typeFilter: 1, selectedId: "i1", editing: "i1" });
    show(localVault());
    fireEvent.click(screen.getByRole("button", { name: "Cartões" }));
    expect(vaultStore.getState()).toMatchObject({ view: "items", mode: "all", typeFilter: 3, selectedId: null, editing: null });
    fireEvent.click(screen.getByRole("button", { name: "Lixeira" }));
    expect(vaultStore.getState()).toMatchObject({ mode: "trash", typeFilter: null });
    fireEvent.click(screen.getByRole("button", { name: "Autenticador" }));
    expect(vaultStore.getState().view).toBe("authenticator");
    expect(current()).toEqual(["Autenticador"]);
  });

  // The whole-vault entries leave whatever node the tree was on; the trash and
  // the unsorted list ignore the tree, so they keep it.
  it.each([
    ["Todos os itens", { type: "all" }],
    ["Favoritos", { type: "all" }],
    ["Logins", { type: "all" }],
    ["Notas seguras", { type: "all" }],
    ["Lixeira", { type: "folder", folderId: "f1" }],
    ["Sem organização", { type: "folder", folderId: "f1" }],
  ] as const)("%s from a folder selects %j", (name, tree) => {
    vaultStore.setState({ view: "items", mode: "all", tree: { type: "folder", folderId: "f1" } });
    show(localVault());
    fireEvent.click(screen.getByRole("button", { name }));
    expect(vaultStore.getState().tree).toEqual(tree);
  });

  it("opens help in the browser and reports a failure", async () => {
    const error = vi.spyOn(notify, "error");
    const bridge = show(
      localVault(),
      new FakeBridge().answer("open_web", () => null),
    );
    fireEvent.click(screen.getByRole("button", { name: "Ajuda" }));
    await act(settle);
    expect(commandCalls(bridge, "open_web").map((c) => c.args)).toEqual([{ page: "help" }]);
    expect(error).not.toHaveBeenCalled();
    bridge.answer("open_web", () => {
      throw { code: "OPEN_URL", message: "Não foi possível abrir o navegador" };
    });
    fireEvent.click(screen.getByRole("button", { name: "Ajuda" }));
    await act(settle);
    expect(error).toHaveBeenCalledWith("Não foi possível abrir o navegador");
  });
});

describe("Sidebar collapse", { timeout: 20_000 }, () => {
  it.each([
    ["1", true],
    ["0", false],
    ["true", false],
    [null, false],
  ])("starts collapsed for the stored value %j: %s", (stored, collapsed) => {
    if (stored !== null) window.localStorage.setItem(COLLAPSED_KEY, stored);
    show(localVault());
    expect(!!screen.queryByRole("button", { name: "Expandir menu" })).toBe(collapsed);
    expect(!!screen.queryByRole("button", { name: "Recolher menu" })).toBe(!collapsed);
  });

  it("collapsed, shows icons named by their labels and no counts", () => {
    window.localStorage.setItem(COLLAPSED_KEY, "1");
    sendsStore.setState({ sends: [{ id: "s1" }] as unknown as StoredSend[] });
    vaultStore.setState({ conflicts: 2 });
    show(accountVault({ sync: sync("offline") }));
    for (const name of ["Todos os itens", "Envios seguros", "Conflitos", "Ajuda", "Sem conexão", "Expandir menu"]) {
      const button = screen.getByRole("button", { name });
      expect(button.getAttribute("title")).toBe(name);
      expect(button.textContent).toBe("");
    }
    expect(nav().querySelectorAll("h2")).toHaveLength(0);
    expect(nav().querySelectorAll("hr").length).toBeGreaterThan(0);
    expect(screen.getByRole("button", { name: "Menu da conta de Ana Lima" }).getAttribute("title")).toBe("Ana Lima");
    fireEvent.click(screen.getByRole("button", { name: "Expandir menu" }));
    expect(window.localStorage.getItem(COLLAPSED_KEY)).toBe("0");
    expect(screen.getByRole("button", { name: /^Envios seguros/ }).textContent).toBe("Envios seguros1");
  });

  it("starts expanded and still folds when local storage cannot be used", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    show(localVault());
    fireEvent.click(screen.getByRole("button", { name: "Recolher menu" }));
    expect(screen.getByRole("button", { name: "Expandir menu" })).toBeTruthy();
  });
});

describe("Sidebar sync line", { timeout: 20_000 }, () => {
  it.each([
    ["idle", "Aguardando"],
    ["syncing", "Sincronizando…"],
    ["offline", "Sem conexão"],
    ["needs_login", "Entre novamente"],
    ["error", "Erro ao sincronizar"],
    ["blocked", "Sincronização bloqueada"],
    ["busy", "Outro computador sincronizando"],
    ["paused_by_admin", "paused_by_admin"],
  ])("reads the state %s as %s", (state, label) => {
    show(accountVault({ sync: sync(state) }));
    const line = screen.getByRole("button", { name: label });
    expect(line.querySelector("svg")?.classList.contains("ts-spin")).toBe(state === "syncing");
  });

  it("adds the time of the last sync to the state ok", () => {
    const lastSyncAt = new Date(Date.now() - 5 * 60_000).toISOString();
    show(accountVault({ sync: sync("ok", lastSyncAt) }));
    expect(screen.getByRole("button", { name: /^Sincronizado · / }).textContent).toMatch(/^Sincronizado · .*5/);
  });

  it("synchronises and keeps the status, leaving the reload to its status event; a failed sync is a toast saying what failed", async () => {
    const error = vi.spyOn(notify, "error");
    const bridge = show(
      accountVault(),
      new FakeBridge().answer("sync_now", () => sync("ok", new Date().toISOString())).answer("vault_list", () => listing),
    );
    // The button is named by the sync's state, which the first press changes.
    const syncButton = screen.getByRole("button", { name: "Aguardando" });
    fireEvent.click(syncButton);
    await act(settle);
    expect(statusStore.getState().status?.sync.state).toBe("ok");
    expect(commandCalls(bridge, "sync_now")).toHaveLength(1);
    expect(commandCalls(bridge, "vault_list")).toHaveLength(0);
    bridge.answer("sync_now", () => {
      throw { code: "NETWORK", message: "Sem conexão com o servidor" };
    });
    fireEvent.click(syncButton);
    await act(settle);
    expect(error).toHaveBeenCalledWith("A sincronização falhou: Sem conexão com o servidor");
    expect(commandCalls(bridge, "sync_now")).toHaveLength(2);
    expect(commandCalls(bridge, "vault_list")).toHaveLength(0);
  });
});

describe("Sidebar account menu", { timeout: 20_000 }, () => {
  it("opens the web vault and the account page, and marks the trigger on the account view", async () => {
    const bridge = show(
      accountVault(),
      new FakeBridge().answer("open_web", () => null),
    );
    const trigger = screen.getByRole("button", { name: "Menu da conta de Ana Lima" });
    expect(trigger.getAttribute("aria-haspopup")).toBe("menu");
    expect(trigger.textContent).toContain("Conta Tessary");
    fireEvent.click(trigger);
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    const menu = screen.getByRole("menu", { name: "Conta e sessão" });
    expect(menu.textContent).toContain("p1@exemplo.com.br");
    expect(menu.textContent).toContain("Conta Tessary · Neste computador");
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Abrir o cofre web" }));
    await act(settle);
    expect(commandCalls(bridge, "open_web").map((c) => c.args)).toEqual([{ page: "vault" }]);
    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole("menuitem", { name: "Minha conta" }));
    expect(vaultStore.getState().view).toBe("account");
    expect(trigger.classList.contains("ts-nav-item-active")).toBe(true);
  });

  it("names a local vault's owner by e-mail, with the storage under it", () => {
    show(localVault({ storage: { ...appStatus().storage!, mode: "postgres" } }));
    const trigger = screen.getByRole("button", { name: "Menu da conta de p1@exemplo.com.br" });
    expect(trigger.textContent).toContain("Servidor da rede");
    // A long address is cut in the row: the pointer still reads it whole.
    expect(trigger.getAttribute("title")).toBe("p1@exemplo.com.br");
    fireEvent.click(trigger);
    const menu = screen.getByRole("menu", { name: "Conta e sessão" });
    expect(within(menu).queryByRole("menuitem", { name: "Abrir o cofre web" })).toBeNull();
    expect(within(menu).queryByRole("menuitem", { name: "Sincronizar agora" })).toBeNull();
    expect(menu.textContent).toContain("Cofre local · Servidor da rede");
  });
});

describe("Sidebar keyboard", { timeout: 20_000 }, () => {
  const sidebar = () => screen.getByRole("complementary", { name: "Menu lateral" });
  const name = (el: Element | null) => (el ? (el.getAttribute("aria-label") ?? el.textContent) : null);
  const stops = () =>
    Array.from(sidebar().querySelectorAll<HTMLElement>("button"))
      .filter((b) => b.tabIndex >= 0)
      .map(name);
  const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });

  it.each([
    ["every item", {}, "Todos os itens"],
    ["the trash", { mode: "trash" as const }, "Lixeira"],
    ["a tool", { view: "generator" as const }, "Gerador de senhas"],
    ["a view no entry marks", { view: "account" as const }, "Todos os itens"],
  ])("is two Tab stops, the navigation's on its current entry (%s)", (_case, state, stop) => {
    vaultStore.setState(state);
    show(localVault());
    expect(stops()).toStrictEqual([stop, "Recolher menu"]);
  });

  it.each([
    ["ArrowDown", "Todos os itens", "Favoritos", "Recolher menu"],
    ["ArrowUp", "Favoritos", "Todos os itens", "Recolher menu"],
    ["ArrowUp", "Todos os itens", "Ajuda", "Recolher menu"],
    ["ArrowDown", "Ajuda", "Todos os itens", "Recolher menu"],
    ["End", "Favoritos", "Ajuda", "Recolher menu"],
    ["Home", "Ajuda", "Todos os itens", "Recolher menu"],
    ["ArrowDown", "Recolher menu", "Menu da conta de p1@exemplo.com.br", "Todos os itens"],
    ["ArrowDown", "Bloquear", "Recolher menu", "Todos os itens"],
    ["End", "Recolher menu", "Bloquear", "Todos os itens"],
  ])("%s from %s moves to %s, which becomes its group's Tab stop", (key, from, to, otherStop) => {
    show(localVault());
    const start = Array.from(sidebar().querySelectorAll<HTMLElement>("button")).find((b) => name(b) === from)!;
    act(() => start.focus());
    press(key);
    expect(name(document.activeElement)).toBe(to);
    expect(stops().sort()).toStrictEqual([to, otherStop].sort());
  });

  it("leaves other keys, and keys with a modifier, to the page", () => {
    show(localVault());
    const first = screen.getByRole("button", { name: "Todos os itens" });
    act(() => first.focus());
    expect(fireEvent.keyDown(first, { key: "ArrowDown", ctrlKey: true })).toBe(true);
    expect(fireEvent.keyDown(first, { key: "a" })).toBe(true);
    expect(document.activeElement).toBe(first);
  });

  it("leaves the account menu's arrows to the menu, and an entry that appears is no extra stop", async () => {
    show(accountVault());
    const trigger = screen.getByRole("button", { name: "Menu da conta de Ana Lima" });
    act(() => trigger.focus());
    fireEvent.click(trigger);
    const items = within(screen.getByRole("menu", { name: "Conta e sessão" })).getAllByRole("menuitem");
    act(() => items[0]!.focus());
    press("ArrowDown");
    expect(document.activeElement).toBe(items[1]);
    press("Escape");
    expect(document.activeElement).toBe(trigger);
    act(() => vaultStore.setState({ conflicts: 2 }));
    expect(screen.getByRole("button", { name: /^Conflitos/ })).toBeTruthy();
    expect(stops()).toStrictEqual(["Todos os itens", "Menu da conta de Ana Lima"]);
  });
});
