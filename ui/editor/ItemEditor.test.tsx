import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CipherData, CollectionView, FolderView, ItemDetail, OrganizationSummary, VaultListing } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { identityFieldLabels, identityFieldOrder } from "../detail/identity";
import { commandCalls, settle } from "../stores/test-bridge";
import { initialVaultState, vaultStore, type TreeSelection } from "../stores/vault";
import { ItemEditor } from "./ItemEditor";

// The whole form renders for each case; on a busy machine that outlasts the default limit.
vi.setConfig({ testTimeout: 20_000 });

const org = (id: string): OrganizationSummary => ({ id, name: `Org ${id}`, orgType: 0, usable: true, keyChanged: false });
const collection = (id: string, organizationId: string): CollectionView => ({ id, organizationId, name: `Col ${id}` });
const folder = (id: string, collectionId: string | null = null): FolderView => ({
  id,
  name: `Pasta ${id}`,
  parentId: null,
  collectionId,
  syncState: "synced",
});

const listing: VaultListing = {
  items: [],
  folders: [folder("f1"), folder("cf", "c1")],
  organizations: [org("A")],
  collections: [collection("c1", "A"), collection("c2", "A"), collection("c3", "A")],
  pending: 0,
  conflicts: 0,
};

const detail = (change: Partial<ItemDetail> = {}): ItemDetail => ({
  id: "it-1",
  folderId: null,
  organizationId: null,
  collectionIds: [],
  revisionDate: "2026-01-01T00:00:00Z",
  createdAt: "2026-01-01T00:00:00Z",
  deletedDate: null,
  syncState: "synced",
  attachmentsCount: 0,
  canEdit: true,
  data: {
    Type: 1,
    Name: "Banco",
    Notes: null,
    Favorite: false,
    Reprompt: 0,
    Fields: [],
    PasswordHistory: [],
    Login: { Username: "ana", Password: "s3gr3d0", Totp: "", Uris: [{ Uri: "https://banco.com.br", Match: null }] },
  },
  ...change,
});

interface Setup {
  target: string;
  item?: ItemDetail | (() => unknown);
  tree?: TreeSelection;
  save?: (args: Record<string, unknown>) => unknown;
}

function setup({ target, item, tree = { type: "no-folder" }, save }: Setup) {
  const events: string[] = [];
  const bridge = new FakeBridge()
    .answer("vault_get", () => (typeof item === "function" ? item() : item))
    .answer("vault_save", (args) => {
      events.push("save");
      return save ? save(args) : { ...detail(), id: "saved-1" };
    })
    .answer("vault_list", () => {
      events.push(`list (selected ${vaultStore.getState().selectedId})`);
      return listing;
    })
    .answer("generate_password", () => "Gerada#123")
    .install();
  act(() =>
    vaultStore.setState({
      ...initialVaultState,
      ...listing,
      loaded: true,
      tree,
      selectedId: "before",
      editing: target,
    }),
  );
  const success = vi.spyOn(notify, "success").mockImplementation(() => "");
  render(<ItemEditor target={target} />);
  return { bridge, events, success };
}

afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
  vaultStore.setState({ ...initialVaultState });
});

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
async function save() {
  press("Salvar");
  await act(settle);
}
const saveArgs = (bridge: FakeBridge) => commandCalls(bridge, "vault_save").map((c) => c.args);
const sentData = (bridge: FakeBridge) => (saveArgs(bridge).at(-1)?.input as { data: CipherData }).data;

describe("ItemEditor: a new item", () => {
  it("starts in the selected collection, saves the exact input, reloads and then selects the answer", async () => {
    const { bridge, events, success } = setup({ target: "new", tree: { type: "collection", orgId: "A", collectionId: "c1" } });
    expect(screen.getByRole("heading").textContent).toBe("Novo item");
    expect((screen.getByLabelText("Organização") as HTMLSelectElement).value).toBe("A");
    expect((screen.getByLabelText("Coleção") as HTMLSelectElement).value).toBe("c1");
    expect((screen.getByLabelText("Pasta na coleção") as HTMLSelectElement).value).toBe("");
    expect(document.activeElement).toBe(input("Nome"));
    type("Nome", "Correio");
    type("Usuário", "bia");
    await save();
    expect(saveArgs(bridge)).toStrictEqual([
      {
        id: null,
        input: {
          folderId: null,
          organizationId: "A",
          collectionIds: ["c1"],
          relocate: false,
          data: {
            Type: 1,
            Name: "Correio",
            Notes: null,
            Favorite: false,
            Reprompt: 0,
            Fields: [],
            PasswordHistory: [],
            Login: { Username: "bia", Password: "", Totp: "", Uris: [] },
          },
        },
      },
    ]);
    expect(success).toHaveBeenCalledWith("Item criado");
    expect(events).toStrictEqual(["save", "list (selected before)"]);
    expect(vaultStore.getState()).toMatchObject({ selectedId: "saved-1", editing: null });
  });

  it("with the personal no-folder node starts personal without a folder", () => {
    setup({ target: "new", tree: { type: "no-folder" } });
    expect((screen.getByLabelText("Organização") as HTMLSelectElement).value).toBe("");
    expect((screen.getByLabelText("Pasta") as HTMLSelectElement).value).toBe("");
  });

  it("changing the type keeps name, notes and favourite and drops the custom fields and the login", async () => {
    const { bridge } = setup({ target: "new" });
    type("Nome", "Cartão do banco");
    type("Notas", "ligar antes");
    press("Favorito");
    type("Usuário", "ana");
    press("Adicionar campo");
    press("Adicionar campo");
    type("Nome do campo 1", "PIN");
    type("Valor do campo 2", "x");
    fireEvent.change(screen.getByLabelText("Tipo"), { target: { value: "3" } });
    expect(screen.queryByLabelText("Usuário")).toBeNull();
    expect(screen.queryByLabelText("Nome do campo 1")).toBeNull();
    expect(input("Nome").value).toBe("Cartão do banco");
    await save();
    expect(sentData(bridge)).toStrictEqual({
      Type: 3,
      Name: "Cartão do banco",
      Notes: "ligar antes",
      Favorite: true,
      Reprompt: 0,
      Fields: [],
      PasswordHistory: [],
      Card: { CardholderName: "", Brand: "", Number: "", ExpMonth: "", ExpYear: "", Code: "" },
    });
  });

  it("offers the login types in order and adds the target's own type at the end", () => {
    setup({ target: "new:5" });
    const options = [...(screen.getByLabelText("Tipo") as HTMLSelectElement).options].map((o) => o.textContent);
    expect(options).toStrictEqual(["Login", "Cartão", "Identidade", "Nota segura", "Autenticador"]);
    expect(screen.getByLabelText("Segredo ou URI")).toBeTruthy();
  });

  it("drops a site of spaces and a blank custom field, keeps a field with only a value", async () => {
    const { bridge } = setup({ target: "new" });
    type("Nome", "x");
    type("Site", "   ");
    press("Adicionar campo");
    press("Adicionar campo");
    type("Nome do campo 1", " ");
    type("Valor do campo 2", "só valor");
    fireEvent.change(screen.getByLabelText("Tipo do campo 2"), { target: { value: "1" } });
    expect(input("Valor do campo 2").type).toBe("password");
    await save();
    const data = sentData(bridge);
    expect((data.Login as { Uris: unknown[] }).Uris).toStrictEqual([]);
    expect(data.Fields).toStrictEqual([{ Name: "", Value: "só valor", Type: 1, LinkedId: null }]);
  });

  it("sends the name as typed, not trimmed", async () => {
    const { bridge } = setup({ target: "new:2" });
    type("Nome", "  Nota  ");
    await save();
    expect(sentData(bridge).Name).toBe("  Nota  ");
  });
});

describe("ItemEditor: checks before saving", () => {
  it.each([
    ["a name of spaces", "new", () => type("Nome", "   "), "Dê um nome ao item"],
    ["a site with a space and no scheme", "new", () => (type("Nome", "x"), type("Site", "meu banco.com")), "Site inválido"],
    ["an expiry month of 0", "new:3", () => (type("Nome", "x"), type("Mês de validade", "0")), "Mês de validade entre 1 e 12"],
    ["a three-digit year", "new:3", () => (type("Nome", "x"), type("Ano de validade", "202")), "Ano de validade com 2 ou 4 dígitos"],
    ["a five-digit code", "new:3", () => (type("Nome", "x"), type("Código de segurança", "12345")), "Código de segurança com 3 ou 4 dígitos"],
    ["an authenticator key of spaces", "new:5", () => (type("Nome", "x"), type("Segredo ou URI", "   ")), "Informe a chave do código"],
  ])("%s is refused in Portuguese and nothing is sent", async (_label, target, fill, message) => {
    const { bridge } = setup({ target });
    fill();
    await save();
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(commandCalls(bridge, "vault_save")).toStrictEqual([]);
  });

  // The form is noValidate: the browser's English bubbles never speak, the page's own messages do.
  it.each([
    ["an empty name", "new", () => undefined, "Dê um nome ao item"],
    ["an empty authenticator key", "new:5", () => type("Nome", "x"), "Informe a chave do código"],
    ["a period of 5", "new:5", () => (type("Nome", "x"), type("Segredo ou URI", "JBSWY3DP"), type("Período (s)", "5")), "Período entre 10 e 300 s"],
    [
      "a period of 301",
      "new:5",
      () => (type("Nome", "x"), type("Segredo ou URI", "JBSWY3DP"), type("Período (s)", "301")),
      "Período entre 10 e 300 s",
    ],
    ["an empty period", "new:5", () => (type("Nome", "x"), type("Segredo ou URI", "JBSWY3DP"), type("Período (s)", "")), "Período entre 10 e 300 s"],
    [
      "a period of 30.5",
      "new:5",
      () => (type("Nome", "x"), type("Segredo ou URI", "JBSWY3DP"), type("Período (s)", "30.5")),
      "Período entre 10 e 300 s",
    ],
  ])("the page's own check refuses %s and nothing is sent", async (_label, target, fill, message) => {
    const { bridge } = setup({ target });
    fill();
    await save();
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(commandCalls(bridge, "vault_save")).toStrictEqual([]);
  });

  it.each([
    ["the period", () => type("Período (s)", "5"), () => type("Período (s)", "45"), () => type("Período (s)", "301")],
    ["the name", () => type("Nome", "  "), () => type("Nome", "Banco"), () => type("Nome", " ")],
  ])("the refusal of %s goes once the field is corrected, and stays while it is still wrong", async (_label, wrong, right, stillWrong) => {
    setup({ target: "new:5" });
    type("Nome", "x");
    type("Segredo ou URI", "JBSWY3DP");
    wrong();
    await save();
    const message = screen.getByRole("alert").textContent;
    stillWrong();
    expect(screen.getByRole("alert").textContent).toBe(message);
    right();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("stores the authenticator's digits and period as numbers", async () => {
    const { bridge } = setup({ target: "new:5" });
    type("Nome", "x");
    type("Segredo ou URI", "JBSWY3DP");
    fireEvent.change(screen.getByLabelText("Dígitos"), { target: { value: "8" } });
    fireEvent.change(screen.getByLabelText("Algoritmo"), { target: { value: "SHA256" } });
    type("Período (s)", "60");
    await save();
    expect(sentData(bridge).Authenticator).toStrictEqual({
      Totp: "JBSWY3DP",
      Issuer: "",
      AccountName: "",
      Algorithm: "SHA256",
      Digits: 8,
      Period: 60,
    });
  });
});

describe("ItemEditor: an existing item", () => {
  it("an unmoved personal item sends only folder, relocate false and data, then selects it", async () => {
    const { bridge, success, events } = setup({
      target: "it-1",
      item: detail({ folderId: "f1" }),
      save: () => ({ ...detail(), id: "it-1" }),
    });
    await act(settle);
    expect(screen.getByRole("heading").textContent).toBe("Editar login");
    expect(screen.queryByLabelText("Tipo")).toBeNull();
    type("Senha", "nova");
    await save();
    expect(saveArgs(bridge)).toStrictEqual([
      {
        id: "it-1",
        input: { folderId: "f1", relocate: false, data: { ...detail().data, Login: { ...(detail().data.Login as object), Password: "nova" } } },
      },
    ]);
    expect(success).toHaveBeenCalledWith("Item salvo");
    expect(events).toStrictEqual(["save", "list (selected before)"]);
    expect(vaultStore.getState()).toMatchObject({ selectedId: "it-1", editing: null });
  });

  it("moving a personal item into a collection sends the relocation", async () => {
    const { bridge } = setup({ target: "it-1", item: detail() });
    await act(settle);
    fireEvent.change(screen.getByLabelText("Organização"), { target: { value: "A" } });
    fireEvent.change(screen.getByLabelText("Coleção"), { target: { value: "c2" } });
    await save();
    expect(saveArgs(bridge)[0]?.input).toMatchObject({ folderId: null, organizationId: "A", collectionIds: ["c2"], relocate: true });
  });

  it("an item in three collections keeps them unless one is chosen", async () => {
    const { bridge } = setup({ target: "it-1", item: detail({ organizationId: "A", collectionIds: ["c1", "c2", "c3"] }) });
    await act(settle);
    const collections = screen.getByLabelText("Coleção") as HTMLSelectElement;
    expect(collections.selectedOptions[0]?.textContent).toBe("Manter as 3 coleções atuais");
    expect(screen.queryByLabelText("Pasta na coleção")).toBeNull();
    await save();
    expect(saveArgs(bridge)[0]?.input).toStrictEqual({ folderId: null, relocate: false, data: detail().data });
    fireEvent.change(collections, { target: { value: "c1" } });
    await save();
    expect(saveArgs(bridge)[1]?.input).toMatchObject({ organizationId: "A", collectionIds: ["c1"], relocate: true });
  });

  it.each([
    [
      "an organization item",
      detail({ organizationId: "A", collectionIds: ["c1"] }),
      "O item é da organização (duplique-o para ter uma cópia pessoal).",
    ],
    ["a personal item with an attachment", detail({ attachmentsCount: 1 }), "Itens com anexos não mudam de cofre."],
  ])("%s cannot change organization", async (_label, item, hint) => {
    setup({ target: "it-1", item });
    await act(settle);
    expect((screen.getByLabelText("Organização") as HTMLSelectElement).disabled).toBe(true);
    expect(screen.getByText(hint)).toBeTruthy();
  });

  it("a personal item without attachments can change organization", async () => {
    setup({ target: "it-1", item: detail() });
    await act(settle);
    expect((screen.getByLabelText("Organização") as HTMLSelectElement).disabled).toBe(false);
  });

  it("a login without sites opens with one site field; the heading of a card is in lower case", async () => {
    setup({ target: "it-1", item: detail({ data: { Type: 1, Name: "n", Login: { Username: "u" } } }) });
    await act(settle);
    expect(input("Site").value).toBe("");
    expect(screen.queryByRole("button", { name: "Remover site" })).toBeNull();
    press("Adicionar site");
    expect(screen.getAllByRole("button", { name: "Remover site" })).toHaveLength(2);
    expect(input("Site 2").value).toBe("");
    cleanup();
    setup({ target: "c-1", item: detail({ data: { Type: 3, Name: "c", Card: {} } }) });
    await act(settle);
    expect(screen.getByRole("heading").textContent).toBe("Editar cartão");
  });

  it("shows a loading state, then a failed load's message in place of the form", async () => {
    setup({
      target: "it-1",
      item: () => {
        throw { code: "NOT_FOUND", message: "Item não encontrado" };
      },
    });
    expect(screen.getByRole("status")).toBeTruthy();
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("Item não encontrado");
    expect(screen.queryByRole("button", { name: "Salvar" })).toBeNull();
  });

  it("a failed save shows the message, keeps the values and sends them again", async () => {
    let fail = true;
    const { bridge } = setup({
      target: "it-1",
      item: detail(),
      save: () => {
        if (fail)
          throw { code: "READ_ONLY", message: "Este item está numa coleção somente leitura para você: não pode ser alterado, movido nem excluído" };
        return detail();
      },
    });
    await act(settle);
    type("Nome", "Banco 2");
    await save();
    expect(screen.getByRole("alert").textContent).toContain("somente leitura");
    expect(input("Nome").value).toBe("Banco 2");
    expect(vaultStore.getState()).toMatchObject({ selectedId: "before", editing: "it-1" });
    expect(commandCalls(bridge, "vault_list")).toStrictEqual([]);
    fail = false;
    await save();
    expect(saveArgs(bridge).map((a) => (a.input as { data: CipherData }).data.Name)).toStrictEqual(["Banco 2", "Banco 2"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a new target starts a fresh form even when the element is reused", async () => {
    new FakeBridge().install();
    const view = render(<ItemEditor target="new" />);
    type("Nome", "mexido");
    view.rerender(<ItemEditor target="new:3" />);
    expect(input("Nome").value).toBe("");
    expect(screen.getByLabelText("Mês de validade")).toBeTruthy();
  });

  it("'Cancelar' ends the edit and keeps the selection", async () => {
    const { bridge } = setup({ target: "it-1", item: detail() });
    await act(settle);
    press("Cancelar");
    expect(vaultStore.getState()).toMatchObject({ editing: null, selectedId: "before" });
    expect(commandCalls(bridge, "vault_save")).toStrictEqual([]);
  });
});

describe("ItemEditor: password and TOTP dialogs", () => {
  const withTotp = (Totp: string) =>
    detail({ data: { ...detail().data, Login: { Username: "", Password: "", Totp, Uris: [{ Uri: "", Match: null }] } } });

  it.each([
    ["an address with issuer and account", "otpauth://totp/Banco:ana?secret=JBSWY3DP&issuer=Banco", "Banco · ana", "Alterar"],
    ["a bare key", "JBSWY3DP", "Chave configurada", "Alterar"],
    ["nothing", "", "", "Configurar"],
  ])("the TOTP box for %s", async (_label, totp, shown, button) => {
    setup({ target: "it-1", item: withTotp(totp) });
    await act(settle);
    const box = input("Código de verificação (TOTP)");
    expect(box.value).toBe(shown);
    expect(box.readOnly).toBe(true);
    expect(box.placeholder).toBe("Nenhum código configurado");
    expect(screen.getByRole("button", { name: button })).toBeTruthy();
    expect(!!screen.queryByRole("button", { name: "Remover código" })).toBe(totp !== "");
  });

  it("'Remover código' empties the TOTP", async () => {
    const { bridge } = setup({ target: "it-1", item: withTotp("JBSWY3DP") });
    await act(settle);
    press("Remover código");
    expect(input("Código de verificação (TOTP)").value).toBe("");
    await save();
    expect((sentData(bridge).Login as { Totp: string }).Totp).toBe("");
  });

  it("the TOTP dialog starts from the stored value and stores what it applies", async () => {
    const { bridge } = setup({ target: "it-1", item: withTotp("JBSWY3DP") });
    await act(settle);
    press("Alterar");
    const dialog = screen.getByRole("dialog");
    expect((within(dialog).getByLabelText("Chave (secret)") as HTMLInputElement).value).toBe("JBSWY3DP");
    fireEvent.change(within(dialog).getByLabelText("Serviço (emissor)"), { target: { value: "Banco" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Usar este código" }));
    await act(settle);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(input("Código de verificação (TOTP)").value).toBe("Banco");
    await save();
    expect((sentData(bridge).Login as { Totp: string }).Totp).toMatch(/^otpauth:\/\/totp\/.*secret=JBSWY3DP.*issuer=Banco/);
  });

  it("closing the TOTP dialog changes nothing", async () => {
    setup({ target: "it-1", item: withTotp("JBSWY3DP") });
    await act(settle);
    press("Alterar");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancelar" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(input("Código de verificação (TOTP)").value).toBe("Chave configurada");
  });

  it("the generator's use button fills the password and closes the dialog", async () => {
    setup({ target: "new" });
    press("Gerar senha");
    const dialog = screen.getByRole("dialog", { name: "Gerador de senhas" });
    await act(settle);
    fireEvent.click(within(dialog).getByRole("button", { name: "Usar esta senha" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(input("Senha").value).toBe("Gerada#123");
  });
});

describe("ItemEditor: Escape", () => {
  const escape = (at: Element = document.activeElement ?? document.body) => fireEvent.keyDown(at, { key: "Escape" });
  const question = () => screen.queryByRole("dialog", { name: "Fechar sem guardar?" });
  const editing = () => vaultStore.getState().editing;

  it.each<[string, string, ((name: HTMLInputElement) => void) | null]>([
    ["a new item left as it opened", "new", null],
    ["an item left as it loaded", "it-1", null],
    ["an item whose name was changed and changed back", "it-1", () => (type("Nome", "Outro"), type("Nome", "Banco"))],
  ])("leaves at once from %s", async (_case, target, edit) => {
    const { bridge } = setup({ target, item: detail() });
    await act(settle);
    edit?.(input("Nome"));
    escape(input("Nome"));
    expect(question()).toBeNull();
    expect(editing()).toBeNull();
    expect(commandCalls(bridge, "vault_save")).toStrictEqual([]);
  });

  it.each([
    ["a new item with a name", "new", () => type("Nome", "Conta nova")],
    ["an item with a changed name", "it-1", () => type("Nome", "Banco 2")],
    ["an item marked favourite", "it-1", () => press("Favorito")],
  ])("asks before dropping %s: Voltar keeps it, Fechar mesmo assim drops it", async (_case, target, edit) => {
    const { bridge } = setup({ target, item: detail() });
    await act(settle);
    edit();
    const typed = input("Nome").value;
    escape(input("Nome"));
    expect(question()).toBeTruthy();
    expect(editing()).toBe(target);
    fireEvent.click(within(question()!).getByRole("button", { name: "Voltar" }));
    expect(question()).toBeNull();
    expect(input("Nome").value).toBe(typed);
    // Escape over the question answers it like Voltar, leaving the editor open.
    escape(input("Nome"));
    escape();
    expect(question()).toBeNull();
    expect(editing()).toBe(target);
    escape(input("Nome"));
    fireEvent.click(within(question()!).getByRole("button", { name: "Fechar mesmo assim" }));
    expect(editing()).toBeNull();
    expect(vaultStore.getState().selectedId).toBe("before");
    expect(commandCalls(bridge, "vault_save")).toStrictEqual([]);
  });

  it("leaves a dialog over the editor to close on its own", async () => {
    setup({ target: "new" });
    press("Gerar senha");
    await act(settle);
    escape(screen.getByRole("dialog", { name: "Gerador de senhas" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(editing()).toBe("new");
  });
});

describe("ItemEditor: an identity", () => {
  it("puts the person's fields under their own heading, the person's first name under a label of its own", async () => {
    const { bridge } = setup({ target: "new:4" });
    const person = screen.getByRole("region", { name: "Identidade" });
    const personLabels = Array.from(person.querySelectorAll("label"), (label) => label.textContent);
    expect(personLabels).toStrictEqual(identityFieldOrder.map((key) => identityFieldLabels[key]));
    // One field is "Nome", the item's; the person's is "Primeiro nome".
    const [itemName, ...others] = screen.getAllByLabelText("Nome", { exact: true });
    expect(others).toStrictEqual([]);
    expect(person.contains(itemName)).toBe(false);
    expect(person.contains(within(person).getByLabelText("Primeiro nome"))).toBe(true);
    expect(document.activeElement).toBe(itemName);

    fireEvent.change(itemName, { target: { value: "Documentos" } });
    fireEvent.change(within(person).getByLabelText("Primeiro nome"), { target: { value: "Ana" } });
    await save();
    expect(sentData(bridge)).toMatchObject({ Type: 4, Name: "Documentos", Identity: { FirstName: "Ana" } });
  });
});
