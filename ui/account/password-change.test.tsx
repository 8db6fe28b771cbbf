import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { expectRefusalUntilCorrected, type Edit } from "../shared/test-refusal";
import { settle } from "../stores/test-bridge";
import { PasswordChangePanel } from "./PasswordChangePanel";

afterEach(() => {
  cleanup();
  uninstallBridge();
});

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

const filled: Edit[] = [
  ["Senha mestra atual", "a senha de antes"],
  ["Nova senha mestra", "uma senha nova e longa"],
  ["Confirmar nova senha", "uma senha nova e longa"],
];

describe("the master password change's refusal", () => {
  // The fields that break a rule, edits that still break it, then the edit that corrects it.
  it.each<[string, Edit[], Edit[], Edit]>([
    [
      "Digite a senha mestra atual",
      [["Senha mestra atual", ""]],
      [["Dica de senha (opcional)", "a cor do céu"]],
      ["Senha mestra atual", "a senha de antes"],
    ],
    [
      "As senhas não conferem",
      [["Confirmar nova senha", "uma senha"]],
      [["Confirmar nova senha", "uma senha nova"]],
      ["Confirmar nova senha", "uma senha nova e longa"],
    ],
    [
      "A nova senha precisa ser diferente da atual",
      [["Senha mestra atual", "uma senha nova e longa"]],
      [["Dica de senha (opcional)", "a cor do céu"]],
      ["Senha mestra atual", "a senha de antes"],
    ],
    [
      "A dica não pode conter a senha mestra",
      [["Dica de senha (opcional)", "NOVA E LONGA"]],
      [["Dica de senha (opcional)", "nova"]],
      ["Dica de senha (opcional)", "a cor do céu"],
    ],
  ])("%s stays while the same rule fails and goes once corrected, without a command", async (message, broken, same, fixed) => {
    const bridge = new FakeBridge().install();
    render(<PasswordChangePanel synced={false} />);
    for (const edit of [...filled, ...broken]) type(...edit);
    fireEvent.click(screen.getByRole("button", { name: "Trocar a senha mestra" }));
    await act(settle);
    await expectRefusalUntilCorrected(message, same, fixed);
    expect(bridge.calls).toEqual([]);
  });
});
