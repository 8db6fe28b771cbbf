import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LanStatus, LanUser } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { commandCalls, settle } from "../stores/test-bridge";
import { LanServerSettings } from "./LanServerSettings";

const admin: LanStatus = { currentUser: "postgres", canManageUsers: true, provisioned: true, bypassesRls: false };

beforeEach(() => {
  vi.spyOn(notify, "success").mockReturnValue(0);
  vi.spyOn(notify, "error").mockReturnValue(0);
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
});

async function show(status: () => LanStatus | null, users: () => LanUser[], answers: Record<string, () => unknown> = {}) {
  const bridge = new FakeBridge().answer("lan_status", status).answer("lan_users", users);
  for (const [command, answer] of Object.entries(answers)) bridge.answer(command, answer);
  bridge.install();
  render(<LanServerSettings />);
  await act(settle);
  return bridge;
}

const listed = () => screen.queryAllByRole("listitem").map((row) => row.querySelector(".ts-mono")?.textContent);

describe("LanServerSettings", { timeout: 20_000 }, () => {
  it.each<[string, () => LanStatus | null, string]>([
    [
      "a status that cannot be read",
      () => {
        throw { code: "STORE", message: "O servidor não respondeu" };
      },
      "O servidor não respondeu",
    ],
    ["a local SQLite vault", () => null, "Este computador usa um banco SQLite local."],
  ])("shows %s instead of the tab", async (_case, status, text) => {
    const bridge = await show(status, () => []);
    expect(screen.getByText(text)).toBeTruthy();
    expect(commandCalls(bridge, "lan_users")).toHaveLength(0);
  });

  it("creates a user, shows its password once and reads the users again", async () => {
    let users: LanUser[] = [{ name: "postgres", canLogin: true }];
    const bridge = await show(
      () => admin,
      () => users,
      {
        lan_create_user: () => {
          users = [...users, { name: "maria_silva", canLogin: true }];
          return { name: "maria_silva", password: "Senha-Gerada" };
        },
      },
    );
    expect(listed()).toEqual(["postgres"]);
    fireEvent.change(screen.getByLabelText("Novo usuário"), { target: { value: "Maria_Silva" } });
    fireEvent.click(screen.getByRole("button", { name: "Criar" }));
    await act(settle);
    expect(commandCalls(bridge, "lan_create_user")[0].args).toEqual({ name: "maria_silva", admin: null });
    expect(within(screen.getByRole("dialog")).getByText("Senha: Senha-Gerada")).toBeTruthy();
    expect(commandCalls(bridge, "lan_users")).toHaveLength(2);
    expect(listed()).toEqual(["postgres", "maria_silva"]);
  });

  it("prepares the server, then shows its users", async () => {
    const bridge = await show(
      () => ({ ...admin, provisioned: false }),
      () => [{ name: "ana", canLogin: true }],
      { lan_provision: () => admin },
    );
    expect(commandCalls(bridge, "lan_users")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Preparar servidor" }));
    await act(settle);
    expect(screen.getByText("Servidor preparado")).toBeTruthy();
    expect(listed()).toEqual(["ana"]);
    expect(notify.success).toHaveBeenCalledWith("Servidor preparado");
  });
});
