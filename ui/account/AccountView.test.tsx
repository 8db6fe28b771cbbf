import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { AppStatus, ProfileView } from "../api/types";
import { uninstallBridge } from "../bridge/fake-bridge";
import { appStatus, commandCalls, deferred, eventBridge, profile, settle, showStatus } from "../stores/test-bridge";
import { AccountView } from "./AccountView";

afterEach(() => {
  cleanup();
  uninstallBridge();
});

const owner: ProfileView = { name: "Ana Souza", email: "ana@acme.com", emailVerified: true, roles: ["owner"], isSuperAdmin: false };

function status(syncEnabled: boolean, name: string | null = "Ana Local"): AppStatus {
  return appStatus({ profiles: [{ ...profile("p1", syncEnabled), name }], unlockedProfileId: "p1" });
}

const header = () => within(screen.getByRole("region", { name: "Seu perfil" }));
const nameField = () => screen.getByLabelText("Nome") as HTMLInputElement;

describe("AccountView", { timeout: 20_000 }, () => {
  it("shows a running profile request as loading and only a failed one as no connection", async () => {
    const answer = deferred<ProfileView>();
    eventBridge().answer("account_profile", () => answer.promise);
    showStatus(status(true));
    render(<AccountView />);
    await act(settle);
    expect(header().getByText("Consultando a conta…")).toBeTruthy();
    expect(header().queryByText("Sem conexão com a conta")).toBeNull();
    expect(header().getByText(/· Conta Tessary/)).toBeTruthy();
    answer.reject({ code: "NETWORK", message: "sem rede" });
    await act(settle);
    expect(header().getByText("Sem conexão com a conta")).toBeTruthy();
    expect(header().queryByText("Consultando a conta…")).toBeNull();
  });

  it("shows the role once the profile arrives, and keeps a name typed meanwhile", async () => {
    const answer = deferred<ProfileView>();
    eventBridge().answer("account_profile", () => answer.promise);
    showStatus(status(true));
    render(<AccountView />);
    await act(settle);
    expect(nameField().value).toBe("Ana Local");
    fireEvent.change(nameField(), { target: { value: "Ana Maria" } });
    answer.resolve(owner);
    await act(settle);
    expect(header().getByText(/· Owner/)).toBeTruthy();
    expect(header().queryByRole("status")).toBeNull();
    expect(nameField().value).toBe("Ana Maria");
    expect((screen.getByRole("button", { name: "Salvar" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("fills an untouched name field from the late profile and saves the trimmed name", async () => {
    const answer = deferred<ProfileView>();
    const bridge = eventBridge()
      .answer("account_profile", () => answer.promise)
      .answer("account_profile_update", (args) => ({ ...owner, name: args.name }))
      .answer("app_status", () => status(true));
    showStatus(status(true));
    render(<AccountView />);
    answer.resolve(owner);
    await act(settle);
    expect(nameField().value).toBe("Ana Souza");
    const save = screen.getByRole("button", { name: "Salvar" }) as HTMLButtonElement;
    fireEvent.change(nameField(), { target: { value: "  Ana Souza " } });
    expect(save.disabled).toBe(true);
    fireEvent.change(nameField(), { target: { value: "   " } });
    fireEvent.submit(save.closest("form")!);
    expect(screen.getByText("Informe o seu nome")).toBeTruthy();
    fireEvent.change(nameField(), { target: { value: "  Ana Paula " } });
    fireEvent.submit(save.closest("form")!);
    await act(settle);
    expect(commandCalls(bridge, "account_profile_update").map((c) => c.args)).toEqual([{ name: "Ana Paula" }]);
    expect(nameField().value).toBe("Ana Paula");
    expect(save.disabled).toBe(true);
    expect(screen.getByRole("heading", { name: "Ana Paula" })).toBeTruthy();
  });

  it("gives a local vault three sections, read-only rows and no account call", async () => {
    const bridge = eventBridge();
    showStatus(status(false, null));
    render(<AccountView />);
    await act(settle);
    const nav = within(screen.getByRole("navigation", { name: "Minha conta" }));
    expect(nav.getAllByRole("button").map((b) => b.textContent)).toEqual(["Perfil", "Segurança", "Importar e exportar"]);
    expect(nav.getByRole("button", { name: "Perfil" }).getAttribute("aria-current")).toBe("page");
    expect(header().getByText(/· Cofre local/)).toBeTruthy();
    expect(header().queryByText("Sem conexão com a conta")).toBeNull();
    expect(screen.getByText("—")).toBeTruthy();
    expect(commandCalls(bridge, "account_profile")).toHaveLength(0);
    fireEvent.click(nav.getByRole("button", { name: "Segurança" }));
    expect(screen.getByText("Kit de recuperação")).toBeTruthy();
    expect(screen.queryByText(/encerra a sessão em todos os dispositivos. Este computador/)).toBeNull();
  });

  it("lists devices, names unnamed ones by type and removes one after confirming", async () => {
    const devices = [
      { id: "d1", name: "", deviceType: 6, createdAt: "2026-01-02T10:00:00Z", updatedAt: "2026-01-02T10:00:00Z", current: true },
      { id: "d2", name: "", deviceType: 99, createdAt: "2026-01-02T10:00:00Z", updatedAt: "2026-03-04T10:00:00Z", current: false },
    ];
    const bridge = eventBridge()
      .answer("account_profile", () => owner)
      .answer("account_devices", () => devices)
      .answer("account_device_remove", () => null);
    showStatus(status(true));
    render(<AccountView />);
    fireEvent.click(screen.getByRole("button", { name: "Dispositivos" }));
    await act(settle);
    const list = within(screen.getByRole("list", { name: "Dispositivos" }));
    const rows = list.getAllByRole("listitem");
    expect(rows[0]!.textContent).toContain("Tessary para Windows");
    expect(rows[0]!.textContent).toContain("Este computador");
    expect(rows[0]!.textContent).not.toContain("Último acesso");
    expect(within(rows[0]!).queryByRole("button")).toBeNull();
    expect(rows[1]!.textContent).toContain("Dispositivo #99");
    expect(rows[1]!.textContent).toContain("Último acesso em");
    fireEvent.click(list.getByRole("button", { name: "Remover Dispositivo #99" }));
    const dialog = within(screen.getByRole("dialog", { name: "Remover dispositivo" }));
    expect(dialog.getByText("“Dispositivo #99” será desconectado e precisará entrar de novo com a senha mestra.")).toBeTruthy();
    fireEvent.click(dialog.getByRole("button", { name: "Remover" }));
    await act(settle);
    expect(commandCalls(bridge, "account_device_remove").map((c) => c.args)).toEqual([{ id: "d2" }]);
    expect(commandCalls(bridge, "account_devices")).toHaveLength(2);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
