import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { SendsUnavailable } from "../sends/AccessCodeDialog";
import { AboutPanel } from "../settings/AboutPanel";
import { appStatus, showStatus } from "../stores/test-bridge";
import { PasswordChangePanel } from "./PasswordChangePanel";
import { ProfilePanel } from "./ProfilePanel";

afterEach(cleanup);

/** The labels and meters of a form, top to bottom, as the user meets them. */
function formOrder(): string[] {
  return [...document.querySelectorAll("form label, form .ts-meter")].map((node) =>
    node.tagName === "LABEL" ? node.textContent!.trim() : "medidor",
  );
}

describe("texts and order of the screens", () => {
  it.each([
    ["nothing typed", "", []],
    ["a new password typed", "uma senha nova e longa", ["medidor"]],
  ] as const)("the master password change with %s measures the new password, under it", (_label, typed, meter) => {
    render(<PasswordChangePanel synced={false} />);
    fireEvent.change(screen.getByLabelText("Nova senha mestra"), { target: { value: typed } });
    expect(formOrder()).toEqual(["Senha mestra atual", "Nova senha mestra", ...meter, "Confirmar nova senha", "Dica de senha (opcional)"]);
  });

  it.each([
    ["a local vault", false, "só neste computador"],
    ["a LAN vault", true, "no servidor PostgreSQL da rede"],
  ] as const)("the Sends of %s name the way that opens a synchronised vault", (_label, lan, where) => {
    const { container } = render(<SendsUnavailable lan={lan} />);
    const text = container.textContent ?? "";
    expect(text).toContain(where);
    expect(text).toContain("clique em Bloquear, depois em Adicionar outro cofre, e escolha Sincronizar com a sua Conta Tessary.");
    expect(text).not.toContain("Sair");
  });

  it.each([
    ["this computer", "sqlite", "Este cofre fica só neste computador.", "Desligada — o cofre fica só aqui"],
    [
      "the network's server",
      "postgres",
      "Este cofre fica no servidor PostgreSQL da rede.",
      "Desligada — o cofre fica no servidor PostgreSQL da rede",
    ],
  ] as const)("the profile of a vault kept on %s says where it is", (_label, mode, where, sync) => {
    const storage = { ...appStatus().storage!, mode, location: mode === "postgres" ? "ana@db.local:5432/tessary" : "/d/vault.db" };
    showStatus(appStatus({ storage, unlockedProfileId: "p1" }));
    const { container } = render(<ProfilePanel account={null} onSaved={() => undefined} />);
    expect(screen.getByText(where)).toBeTruthy();
    expect(screen.getByText(sync)).toBeTruthy();
    if (mode === "postgres") expect(container.textContent).not.toMatch(/só neste computador|só aqui/);
  });

  it("Sobre titles every row alike", () => {
    showStatus(appStatus({ settings: { ...appStatus().settings, updatesEnabled: true } }));
    const { container } = render(<AboutPanel />);
    const titles = [...container.querySelectorAll(".ts-row")].map((row) => row.querySelector(".ts-row-title, .ts-row-label"));
    expect(titles.map((t) => t?.textContent)).toEqual(["Versão", "Atualizações", "Canal", "Armazenamento"]);
    expect(titles.map((t) => t?.className)).toEqual(Array(4).fill("ts-row-title"));
  });
});
