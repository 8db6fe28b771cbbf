import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../bridge/fake-bridge";
import { uninstallBridge } from "../bridge/fake-bridge";
import type { AppStatus } from "../api/types";
import { initialStatusState, statusStore } from "../stores/status";
import { rolesStore } from "../stores/roles";
import { sendsStore } from "../stores/sends";
import { appStatus, commandCalls, deferred, emit, eventBridge, profile, settle } from "../stores/test-bridge";
import { vaultStore, type VaultView } from "../stores/vault";
import { item } from "../vault/test-items";
import { COLLAPSED_KEY } from "./labels";
import { MainShell } from "./MainShell";

vi.mock("../detail", async () => ({ ItemDetailView: (await import("./test-views")).ItemDetailView }));
vi.mock("../editor", async () => ({ ItemEditor: (await import("./test-views")).ItemEditor }));
vi.mock("../conflicts", async () => ({ ConflictsView: (await import("./test-views")).ConflictsView }));
vi.mock("../transfer", async () => ({ ExportImportPanel: (await import("./test-views")).ExportImportPanel }));
vi.mock("../account", async () => ({ AccountView: (await import("./test-views")).AccountView }));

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
  render(<MainShell />);
  return b;
}

const notices = () => Array.from(document.querySelectorAll(".ts-banner")).map((n) => n.textContent);

beforeEach(() => {
  vaultStore.getState().reset();
  sendsStore.getState().reset();
  rolesStore.getState().reset();
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  uninstallBridge();
});

// The whole unlocked layout renders here; a busy machine needs more than the default time.
describe("MainShell frame", { timeout: 20_000 }, () => {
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
    expect(screen.getByRole("alert").textContent).toContain("banco indisponível");
  });

  it("keeps an open editor over a failed reload, and Tentar de novo loads again", async () => {
    let fail = false;
    const bridge = mount(unlocked(), {
      vault_list: () => {
        if (fail) throw { code: "STORE", message: "banco indisponível" };
        return { items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 };
      },
    });
    await act(settle);
    act(() => vaultStore.getState().edit("new"));
    fail = true;
    await act(() => vaultStore.getState().load());
    expect(screen.getByRole("alert").textContent).toContain("banco indisponível");
    expect(document.querySelector('[data-slot="item-editor"]')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Tentar de novo" }));
    await act(settle);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(bridge.calls.filter((c) => c.command === "vault_list")).toHaveLength(3);
  });
});

const detailPane = () => document.querySelector(".ts-detail-pane");
const searchBox = () => document.getElementById("vault-search");
const slot = (name: string) => document.querySelector(`[data-slot="${name}"]`);
const heading = (name: string) => screen.queryByRole("heading", { name });
const notAvailable = "Esta tela não está disponível nesta versão do Tessary.";

describe("MainShell content area", { timeout: 20_000 }, () => {
  type Shown = { items?: true; header?: true; heading?: string; slot?: string; notice?: true };
  it.each<[string, VaultView, string[], Shown]>([
    ["the items", "items", [], { items: true, header: true }],
    ["the authenticator", "authenticator", [], { heading: "Autenticador" }],
    ["the generator", "generator", [], { heading: "Gerador de senhas" }],
    ["the Sends of an account vault", "sends", [], { heading: "Envios seguros" }],
    ["the settings", "settings", [], { heading: "Configurações" }],
    ["the conflicts", "conflicts", [], { slot: "conflicts" }],
    ["the account pages", "account", [], { slot: "account" }],
    ["a member on a stale overview: the items without header", "admin-overview", ["member"], { items: true }],
    ["a member on a stale audit: the items without header", "admin-audit", [], { items: true }],
    ["an admin on the overview", "admin-overview", ["admin"], { heading: "Visão geral" }],
    ["an admin on the members", "admin-members", ["admin"], { heading: "Membros" }],
    ["an admin on the roles", "admin-roles", ["admin"], { heading: "Papéis e permissões" }],
    ["an admin on the audit", "admin-audit", ["admin"], { heading: "Auditoria" }],
    ["an admin, not owner, on the policies: the items", "admin-policies", ["admin"], { items: true }],
    ["an admin, not owner, on SSO: the items", "admin-sso", ["admin"], { items: true }],
    ["an admin, not owner, on the workspace: the items", "admin-workspace", ["admin"], { items: true }],
    ["an owner on the policies", "admin-policies", ["owner"], { heading: "Políticas" }],
    ["an owner on SSO and SCIM", "admin-sso", ["owner"], { heading: "SSO e SCIM Beta" }],
    ["an owner on the workspace", "admin-workspace", ["owner"], { heading: "Workspace" }],
  ])("shows %s", async (_name, view, roles, shown) => {
    vaultStore.setState({ view });
    mount(unlocked(), { admin_request: () => ({ Roles: roles }) });
    await act(settle);
    expect(rolesStore.getState().roles).toEqual(roles);
    expect(!!detailPane()).toBe(!!shown.items);
    expect(!!searchBox()).toBe(!!shown.header);
    if (shown.heading) expect(heading(shown.heading)).toBeTruthy();
    if (shown.slot) expect(slot(shown.slot)).toBeTruthy();
    expect(!!screen.queryByText(notAvailable)).toBe(!!shown.notice);
  });

  it("shows the settings page on its first tab, or on the tab asked for", async () => {
    vaultStore.setState({ view: "settings" });
    mount(unlocked());
    await act(settle);
    expect(screen.getByRole("tab", { name: "Geral" }).getAttribute("aria-selected")).toBe("true");
    cleanup();
    vaultStore.getState().openSettings("data");
    mount(unlocked());
    await act(settle);
    const tab = screen.getByRole("tab", { name: "Exportar e importar" });
    expect(tab.getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("tabpanel").querySelector('[data-slot="export-import"]')).toBeTruthy();
  });

  it("shows the loading state until the first listing answers", async () => {
    const answer = deferred<unknown>();
    mount(unlocked(), { vault_list: () => answer.promise });
    await act(settle);
    expect(screen.getByRole("status", { name: "Abrindo o cofre" })).toBeTruthy();
    expect(detailPane()).toBeNull();
    answer.resolve(listing());
    await act(settle);
    expect(screen.queryByRole("status", { name: "Abrindo o cofre" })).toBeNull();
    expect(detailPane()).toBeTruthy();
  });

  it("puts the editor over the detail, and starts a fresh one for each item and target", async () => {
    mount(unlocked(), { vault_list: () => ({ ...listing(), items: [item("a"), item("b")] }) });
    await act(settle);
    expect(detailPane()?.textContent).toBe("Selecione um item para ver os detalhes.");
    act(() => vaultStore.getState().select("a"));
    const first = slot("item-detail");
    expect(first?.getAttribute("data-id")).toBe("a");
    act(() => vaultStore.getState().select("b"));
    const second = slot("item-detail");
    expect(second?.getAttribute("data-id")).toBe("b");
    expect(second).not.toBe(first);
    act(() => vaultStore.getState().edit("b"));
    const editor = slot("item-editor");
    expect(editor?.getAttribute("data-target")).toBe("b");
    expect(slot("item-detail")).toBeNull();
    act(() => vaultStore.getState().edit("new"));
    expect(slot("item-editor")?.getAttribute("data-target")).toBe("new");
    expect(slot("item-editor")).not.toBe(editor);
    act(() => vaultStore.getState().edit(null));
    expect(slot("item-detail")?.getAttribute("data-id")).toBe("b");
  });

  it.each([
    ["a search that finds nothing", { search: "zzz" }],
    ["a search that finds another item", { search: "Conta" }],
    ["the trash", { mode: "trash" as const }],
  ])("shows the detail only of a listed item: not under %s", async (_case, state) => {
    const items = [item("a", { name: "Banco" }), item("b", { name: "Conta de luz" }), item("c", { deleted: true })];
    mount(unlocked(), { vault_list: () => ({ ...listing(), items }) });
    await act(settle);
    act(() => vaultStore.getState().select("a"));
    expect(slot("item-detail")?.getAttribute("data-id")).toBe("a");
    act(() => vaultStore.setState(state));
    expect(slot("item-detail")).toBeNull();
    expect(detailPane()?.textContent).toBe("Selecione um item para ver os detalhes.");
    // The selection stays: the item comes back with the list that shows it.
    act(() => vaultStore.setState({ search: "", mode: "all" }));
    expect(slot("item-detail")?.getAttribute("data-id")).toBe("a");
  });
});

describe("MainShell reactions", { timeout: 20_000 }, () => {
  it("on focus-search opens the items and focuses the search box", async () => {
    vaultStore.setState({ view: "settings" });
    const b = mount(unlocked());
    await act(settle);
    expect(searchBox()).toBeNull();
    act(() => emit(b, "focus-search", null));
    expect(vaultStore.getState().view).toBe("items");
    await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    expect(document.activeElement?.id).toBe("vault-search");
  });

  it("reloads the list, the roles and the Sends when a sync ends ok, and only then", async () => {
    const b = mount(unlocked());
    await act(settle);
    const counts = () => ["vault_list", "admin_request", "sends_list"].map((c) => commandCalls(b, c).length);
    expect(counts()).toEqual([1, 1, 1]);
    act(() => emit(b, "sync-status", { ...appStatus().sync, state: "syncing" }));
    await act(settle);
    expect(counts()).toEqual([1, 1, 1]);
    act(() => emit(b, "sync-status", { ...appStatus().sync, state: "ok" }));
    await act(settle);
    expect(counts()).toEqual([2, 2, 2]);
  });

  it("reloads the list once per press of Sincronizar agora, on the sync's own status event", async () => {
    const ok = { ...appStatus().sync, state: "ok", lastSyncAt: new Date().toISOString() };
    const b: FakeBridge = mount(unlocked(), {
      sync_now: () => {
        // As the native side does: the status event goes out before the answer.
        emit(b, "sync-status", ok);
        return ok;
      },
    });
    await act(settle);
    expect(commandCalls(b, "vault_list")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Sincronizar agora" }));
    await act(settle);
    expect([commandCalls(b, "sync_now").length, commandCalls(b, "vault_list").length]).toEqual([1, 2]);
    fireEvent.click(screen.getByRole("button", { name: "Menu da conta de p1@exemplo.com.br" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Sincronizar agora" }));
    await act(settle);
    expect([commandCalls(b, "sync_now").length, commandCalls(b, "vault_list").length]).toEqual([2, 3]);
    expect(statusStore.getState().status?.sync.state).toBe("ok");
  });

  it.each([
    ["an account vault", true, [2, 2]],
    ["a local vault", false, [2, 0]],
  ])("follows vault and Sends changes for %s", async (_name, isAccount, expected) => {
    const b = mount(isAccount ? unlocked() : appStatus({ unlockedProfileId: "p1" }));
    await act(settle);
    act(() => {
      emit(b, "vault-changed", null);
      emit(b, "sends-changed", null);
    });
    await act(settle);
    expect([commandCalls(b, "vault_list").length, commandCalls(b, "sends_list").length]).toEqual(expected);
  });

  it("shows a later successful load in place of the error", async () => {
    let fail = true;
    const b = mount(unlocked(), {
      vault_list: () => {
        if (fail) throw { code: "STORE", message: "banco indisponível" };
        return listing();
      },
    });
    await act(settle);
    expect(screen.getByRole("alert").textContent).toContain("banco indisponível");
    fail = false;
    act(() => emit(b, "vault-changed", null));
    await act(settle);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(detailPane()).toBeTruthy();
  });
});

describe("MainShell keyboard", { timeout: 20_000 }, () => {
  const nextFrame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
  const ctrlF = (target: Element = document.activeElement ?? document.body) => fireEvent.keyDown(target, { key: "f", ctrlKey: true });

  it("puts the caret in the search when the vault opens", async () => {
    mount(unlocked());
    await act(settle);
    await nextFrame();
    expect(document.activeElement).toBe(searchBox());
  });

  it.each<[string, Partial<ReturnType<typeof vaultStore.getState>>, string | null]>([
    ["the items, from the sidebar", {}, null],
    ["the settings", { view: "settings" }, null],
    ["an open editor, which stays open", { editing: "a" }, "a"],
  ])("Ctrl+F focuses the search from %s", async (_case, state, editing) => {
    mount(unlocked());
    await act(settle);
    await nextFrame();
    act(() => vaultStore.setState(state));
    const from = screen.getByRole("button", { name: "Configurações" });
    act(() => from.focus());
    expect(ctrlF()).toBe(false);
    await nextFrame();
    expect(vaultStore.getState().view).toBe("items");
    expect(vaultStore.getState().editing).toBe(editing);
    expect(document.activeElement).toBe(searchBox());
  });

  it.each([
    ["with Shift", { key: "F", ctrlKey: true, shiftKey: true }],
    ["with Alt", { key: "f", ctrlKey: true, altKey: true }],
    ["without Ctrl", { key: "f" }],
  ])("leaves the key alone %s", async (_case, key) => {
    mount(unlocked());
    await act(settle);
    await nextFrame();
    const from = screen.getByRole("button", { name: "Configurações" });
    act(() => from.focus());
    expect(fireEvent.keyDown(from, key)).toBe(true);
    await nextFrame();
    expect(document.activeElement).toBe(from);
  });

  it("leaves Ctrl+F to an open dialog", async () => {
    mount(unlocked());
    await act(settle);
    await nextFrame();
    fireEvent.click(screen.getByRole("button", { name: "Menu da conta de p1@exemplo.com.br" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Sair" }));
    const dialog = screen.getByRole("dialog", { name: "Sair do cofre?" });
    const cancel = within(dialog).getByRole("button", { name: "Cancelar" });
    act(() => cancel.focus());
    expect(ctrlF()).toBe(true);
    await nextFrame();
    expect(document.activeElement).toBe(cancel);
  });
});
