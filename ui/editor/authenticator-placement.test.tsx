import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { commandCalls, settle } from "../stores/test-bridge";
import { initialVaultState, vaultStore } from "../stores/vault";
import { AuthenticatorView } from "../totp/AuthenticatorView";

afterEach(() => {
  cleanup();
  uninstallBridge();
  vaultStore.setState({ ...initialVaultState });
});

it("the authenticator's add dialog saves into the placement chosen in its picker", async () => {
  const listing = {
    items: [],
    folders: [],
    organizations: [{ id: "o1", name: "Empresa", orgType: 0, usable: true, keyChanged: false }],
    collections: [{ id: "c1", organizationId: "o1", name: "TI" }],
    pending: 0,
    conflicts: 0,
  };
  const bridge = new FakeBridge()
    .answer("vault_save", () => ({ id: "n1" }))
    .answer("vault_list", () => listing)
    .answer("totp_codes", () => ({}))
    .install();
  act(() => vaultStore.setState({ ...initialVaultState, ...listing, loaded: true, tree: { type: "no-folder" } }));
  render(<AuthenticatorView />);
  fireEvent.click(screen.getByRole("button", { name: "Adicionar" }));
  const dialog = screen.getByRole("dialog");
  fireEvent.change(within(dialog).getByLabelText("Organização"), { target: { value: "o1" } });
  fireEvent.change(within(dialog).getByLabelText("Coleção"), { target: { value: "c1" } });
  fireEvent.change(within(dialog).getByLabelText("Chave (secret)"), { target: { value: "JBSWY3DP" } });
  fireEvent.click(within(dialog).getByRole("button", { name: "Salvar código" }));
  await act(settle);
  expect(commandCalls(bridge, "vault_save")[0]?.args.input).toMatchObject({
    folderId: null,
    organizationId: "o1",
    collectionIds: ["c1"],
  });
});
