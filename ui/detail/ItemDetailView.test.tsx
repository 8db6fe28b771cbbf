import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ItemDetail } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, deferred, settle } from "../stores/test-bridge";
import { initialVaultState, vaultStore } from "../stores/vault";
import { identityFieldOrder } from "./identity";
import { ItemDetailView } from "./ItemDetailView";
import { MASK } from "./parts";
import { authenticatorData, cardData, detail, identityData, loginData, noteData } from "./test-detail";

vi.mock("../attachments", () => ({
  AttachmentsPanel: (props: object) => <div data-testid="attachments" data-props={JSON.stringify(props)} />,
}));

const listing = { items: [], folders: [], organizations: [], collections: [], pending: 0, conflicts: 0 };

function bridgeFor(item: ItemDetail, extra: (bridge: FakeBridge) => FakeBridge = (b) => b) {
  return extra(
    new FakeBridge()
      .answer("vault_get", () => item)
      .answer("vault_list", () => listing)
      .answer("totp_codes", () => ({}))
      .answer("site_icons", () => ({}))
      .answer("copy_field", () => null),
  ).install();
}

async function show(item: ItemDetail, extra?: (bridge: FakeBridge) => FakeBridge) {
  const bridge = bridgeFor(item, extra);
  render(<ItemDetailView id={item.id} />);
  await act(settle);
  return bridge;
}

/** Each section's title ("" for none) with the labels of its rows, in page order. */
function layout(): [string, string[]][] {
  return [...document.querySelectorAll(".ts-detail-section")].map((section) => [
    section.querySelector(".ts-detail-section-title")?.textContent ?? "",
    [...section.querySelectorAll(".ts-detail-row")].map((row) => row.querySelector(".ts-detail-label")!.textContent!),
  ]);
}
const row = (label: string) => screen.getByRole("group", { name: label });
const rowValue = (label: string) => row(label).querySelector(".ts-detail-value")!.textContent;
const press = async (name: string) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await act(settle);
};

beforeEach(() => {
  statusStore.setState({ ...initialStatusState, status: appStatus(), loading: false });
  vaultStore.setState({ ...initialVaultState, selectedId: "it1", loaded: true });
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
  vaultStore.setState({ ...initialVaultState });
  statusStore.setState({ ...initialStatusState });
});

describe("ItemDetailView sections", () => {
  it.each<[string, object, [string, string[]][]]>([
    ["login", loginData, [["", ["Usuário", "Senha", "Site", "Site 2"]]]],
    // Named once, by the row: no section title says "Notas" over it.
    ["secure note", noteData, [["", ["Notas"]]]],
    ["card", cardData, [["Cartão", ["Titular", "Número", "Bandeira", "Validade", "Código de segurança"]]]],
    ["identity", identityData, [["Identidade", ["Tratamento", "Primeiro nome", "E-mail", "Telefone", "Cidade", "CNH"]]]],
    ["authenticator", authenticatorData, [["Autenticador", ["Serviço", "Conta"]]]],
    // Nothing of its login part is filled: no empty card stands above the notes.
    ["login with only notes", { Type: 1, Name: "x", Login: { Username: "", Password: null, Uris: [{ Uri: "" }] }, Notes: "n" }, [["", ["Notas"]]]],
  ])("a %s shows its parts in order, leaving out empty rows", async (_type, data, expected) => {
    await show(detail(data as never));
    expect(layout()).toStrictEqual(expected);
  });

  it("follows the parts present, not the type, and adds notes, custom fields and history in that order", async () => {
    await show(
      detail({
        ...cardData,
        Type: 1,
        Login: { Username: "u" },
        Notes: "n",
        Fields: [
          { Name: "PIN", Value: "1234", Type: 1 },
          { Name: "", Value: "x", Type: 0 },
          { Value: "True", Type: 2 },
          { Name: "Ativo", Value: "", Type: 2 },
          { Name: "Sim?", Value: "true", Type: 2 },
        ],
        PasswordHistory: [{ Password: "velha", LastUsedDate: "2025-05-06T07:08:00Z" }],
      }),
    );
    const titles = layout().map(([title]) => title);
    expect(titles).toStrictEqual(["", "Cartão", "", "Campos personalizados", "Histórico de senhas"]);
    expect(layout()[2][1]).toStrictEqual(["Notas"]);
    expect(layout()[3][1]).toStrictEqual(["PIN", "", "Campo 3", "Ativo", "Sim?"]);
    expect(rowValue("PIN")).toBe(MASK);
    expect(rowValue("Campo 3")).toBe("Não");
    expect(rowValue("Ativo")).toBe("Não");
    expect(rowValue("Sim?")).toBe("Sim");
    // A yes/no field is never masked.
    expect(within(row("Campo 3")).queryByRole("button", { name: "Mostrar" })).toBeNull();
  });

  it("a login with an empty password shows neither the row nor the strength line; a set one shows both", async () => {
    await show(detail({ Type: 1, Name: "x", Login: { Username: "u", Password: "" } }));
    expect(screen.queryByRole("group", { name: "Senha" })).toBeNull();
    expect(document.querySelector(".ts-strength-line")).toBeNull();
    cleanup();
    await show(detail(loginData));
    expect(within(row("Senha")).getByText("Forte · 15 caracteres")).toBeTruthy();
  });

  it("shows every identity field in the shared order, under its label", async () => {
    const identity = Object.fromEntries(identityFieldOrder.map((key, i) => [key, `v${i}`]));
    await show(detail({ Type: 4, Name: "Eu", Identity: identity }));
    expect(layout()).toStrictEqual([
      [
        "Identidade",
        [
          "Tratamento",
          "Primeiro nome",
          "Nome do meio",
          "Sobrenome",
          "Empresa",
          "E-mail",
          "Telefone",
          "Endereço",
          "Complemento",
          "Endereço (linha 3)",
          "Cidade",
          "Estado",
          "CEP",
          "País",
          "CPF",
          "Usuário",
          "Passaporte",
          "CNH",
        ],
      ],
    ]);
    expect(rowValue("CNH")).toBe(`v${identityFieldOrder.length - 1}`);
  });

  it.each([
    ["", "2027", "--/2027"],
    ["03", "", "03/----"],
    ["11", "2030", "11/2030"],
  ])("a card expiring %j/%j shows Validade %s", async (month, year, shown) => {
    await show(detail({ Type: 3, Name: "c", Card: { Number: "1", ExpMonth: month, ExpYear: year } }));
    expect(rowValue("Validade")).toBe(shown);
  });

  it("a card without month and year shows no Validade row", async () => {
    await show(detail({ Type: 3, Name: "c", Card: { Number: "1", ExpMonth: "", ExpYear: null } }));
    expect(screen.queryByRole("group", { name: "Validade" })).toBeNull();
  });

  it("gives the attachments block the item, whether it may be changed and whether it is in the trash", async () => {
    await show(detail(noteData, { id: "it1", canEdit: false, deletedDate: "2026-05-01T00:00:00Z" }));
    expect(JSON.parse(screen.getByTestId("attachments").dataset.props!)).toStrictEqual({
      itemId: "it1",
      canWrite: false,
      deleted: true,
    });
  });

  it("shows the live code for a login with a TOTP and for an authenticator, and none for a login without", async () => {
    const code = (b: FakeBridge) => b.answer("totp_codes", () => ({ it1: { code: "123456", remaining: 20, period: 30 } }));
    await show(detail(loginData), code);
    expect(screen.getByText("123 456")).toBeTruthy();
    cleanup();
    await show(detail(authenticatorData), code);
    expect(screen.getByText("123 456")).toBeTruthy();
    cleanup();
    const bridge = await show(detail({ Type: 1, Name: "x", Login: { Username: "u", Totp: "" } }), code);
    expect(screen.queryByText("Código 2FA")).toBeNull();
    expect(commandCalls(bridge, "totp_codes")).toHaveLength(0);
  });
});

describe("ItemDetailView masking and copying", () => {
  it("masks every secret with twelve bullets and reveals each row on its own", async () => {
    await show(detail(cardData));
    expect(rowValue("Número")).toBe(MASK);
    expect(rowValue("Código de segurança")).toBe(MASK);
    expect(rowValue("Titular")).toBe("ANA S");
    fireEvent.click(within(row("Número")).getByRole("button", { name: "Mostrar" }));
    expect(rowValue("Número")).toBe("4111111111111111");
    expect(rowValue("Código de segurança")).toBe(MASK);
    fireEvent.click(within(row("Número")).getByRole("button", { name: "Ocultar" }));
    expect(rowValue("Número")).toBe(MASK);
  });

  // The toast's participle agrees with the label, and names the configured delay (30 s in the fixture).
  it.each<[string, string, object, string]>([
    ["Copiar Usuário", "username", loginData, "Usuário copiado"],
    ["Copiar Senha", "password", loginData, "Senha copiada"],
    ["Copiar Site", "uri", loginData, "Site copiado"],
    ["Copiar código 2FA", "totp", loginData, "Código copiado"],
    ["Copiar Notas", "notes", noteData, "Notas copiadas"],
    ["Copiar Titular", "cardholderName", cardData, "Titular copiado"],
    ["Copiar Número", "cardNumber", cardData, "Número copiado"],
    ["Copiar Código de segurança", "cardCode", cardData, "Código de segurança copiado"],
    ["Copiar E-mail", "email", identityData, "E-mail copiado"],
    ["Copiar Telefone", "phone", identityData, "Telefone copiado"],
  ])("%s copies the field %s through the native side", async (button, field, data, copied) => {
    const bridge = await show(detail(data as never), (b) => b.answer("totp_codes", () => ({ it1: { code: "123456", remaining: 20, period: 30 } })));
    const success = vi.spyOn(notify, "success");
    await press(button);
    expect(commandCalls(bridge, "copy_field").map((c) => c.args)).toStrictEqual([{ id: "it1", field }]);
    expect(success).toHaveBeenCalledWith(`${copied} — some da área de transferência em 30 segundos`);
  });

  it("only the first site, and only e-mail and phone of an identity, can be copied", async () => {
    await show(detail(loginData));
    expect(within(row("Site 2")).queryByRole("button")).toBeNull();
    cleanup();
    await show(detail(identityData));
    const copies = screen.getAllByRole("button", { name: /^Copiar / }).map((b) => b.getAttribute("aria-label"));
    expect(copies).toStrictEqual(["Copiar E-mail", "Copiar Telefone"]);
  });

  it("copies the third custom field as field:2 and the first history entry as history:0", async () => {
    const bridge = await show(
      detail({
        Type: 2,
        Name: "n",
        Fields: [
          { Name: "a", Value: "1", Type: 0 },
          { Name: "b", Value: "2", Type: 0 },
          { Name: "c", Value: "3", Type: 1 },
        ],
        PasswordHistory: [
          { Password: "p0", LastUsedDate: "2025-01-01T00:00:00Z" },
          { Password: "p1", LastUsedDate: "2025-02-01T00:00:00Z" },
        ],
      }),
    );
    const success = vi.spyOn(notify, "success");
    await press("Copiar c");
    const history = screen.getAllByRole("button", { name: /^Copiar Usada até / });
    fireEvent.click(history[0]);
    await act(settle);
    expect(commandCalls(bridge, "copy_field").map((c) => c.args.field)).toStrictEqual(["field:2", "history:0"]);
    // A history row is a password: feminine.
    expect(success).toHaveBeenLastCalledWith(expect.stringMatching(/^Usada até .* copiada — /));
  });

  it("a failed copy shows the native message", async () => {
    await show(detail(noteData), (b) =>
      b.answer("copy_field", () => {
        throw { code: "EMPTY", message: "Campo vazio" };
      }),
    );
    const error = vi.spyOn(notify, "error");
    const success = vi.spyOn(notify, "success");
    await press("Copiar Notas");
    expect(error).toHaveBeenCalledWith("Não foi possível copiar: campo vazio");
    expect(success).not.toHaveBeenCalled();
  });
});

describe("ItemDetailView header", () => {
  const org = { id: "o1", name: "Empresa", orgType: 0, usable: true, keyChanged: false };
  it.each<[string, Partial<ItemDetail>, Partial<typeof initialVaultState>, string]>([
    ["a personal item in a known folder", { folderId: "f1" }, {}, "Nota segura · Pessoal · atualizado em"],
    ["an item in an unknown folder", { folderId: "f9" }, {}, "Nota segura · atualizado em"],
    [
      "an organization item in a known collection",
      { organizationId: "o1", collectionIds: ["c1"] },
      { collections: [{ id: "c1", organizationId: "o1", name: "Finanças" }] },
      "Nota segura · Finanças · atualizado em",
    ],
    [
      "an organization item whose collection is unknown",
      { organizationId: "o1", collectionIds: ["c9"] },
      {},
      "Nota segura · Empresa · atualizado em",
    ],
  ])("subtitle of %s", async (_case, change, store, subtitle) => {
    vaultStore.setState({
      folders: [{ id: "f1", name: "Pessoal", parentId: null, collectionId: null, syncState: "synced" }],
      organizations: [org],
      ...store,
    });
    await show(detail(noteData, change));
    expect(document.querySelector(".ts-detail-subtitle")!.textContent).toMatch(new RegExp(`^${subtitle} `));
  });

  it("shows the favourite, state, organization and read-only badges, and no actions for a read-only item", async () => {
    await show(detail({ ...noteData, Favorite: true }, { organizationId: "o7", syncState: "pending_update", canEdit: false }));
    const badges = [...document.querySelectorAll(".ts-detail-badges .ts-badge")].map((b) => b.textContent!.trim());
    expect(badges).toStrictEqual(["Favorito", "Alteração não enviada", "Organização", "Somente leitura"]);
    expect(screen.queryByRole("button", { name: /Editar|Duplicar|Mover para a lixeira|Restaurar|Excluir de vez/ })).toBeNull();
  });

  it("an item in conflict shows a danger badge; edit and duplicate are off, trashing is on", async () => {
    await show(detail(noteData, { syncState: "conflict" }));
    const badge = screen.getByText("Conflito");
    expect(badge.className).toContain("ts-tone-danger");
    expect(screen.getByRole("button", { name: /Editar/ })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Duplicar" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Mover para a lixeira" })).toHaveProperty("disabled", false);
  });

  it("asks the site icon for the first site's host", async () => {
    vi.useFakeTimers();
    try {
      // A host no other test asks for: their batches may still be on their way.
      const login = { ...loginData.Login, Uris: [{ Uri: "WWW.Icone-Unico.com.br/entrar" }, { Uri: "outro.com" }] };
      const bridge = bridgeFor(detail({ ...loginData, Login: login }));
      render(<ItemDetailView id="it1" />);
      await act(settle);
      await act(async () => {
        vi.advanceTimersByTime(50);
        await settle();
      });
      expect(commandCalls(bridge, "site_icons").map((c) => c.args.hosts)).toStrictEqual([["icone-unico.com.br"]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the footer dates", async () => {
    await show(detail(noteData));
    expect(document.querySelector(".ts-detail-footer")!.textContent).toMatch(/^Atualizado em .+ · criado em .+$/);
  });
});

describe("ItemDetailView loading", () => {
  it("shows the loading state, then only the failure's message", async () => {
    const answer = deferred<ItemDetail>();
    new FakeBridge().answer("vault_get", () => answer.promise).install();
    render(<ItemDetailView id="it1" />);
    expect(screen.getByRole("status")).toBeTruthy();
    await act(async () => {
      answer.reject({ code: "NOT_FOUND", message: "Item não encontrado" });
      await settle();
    });
    expect(screen.getByRole("alert").textContent).toBe("Item não encontrado");
    expect(document.querySelector(".ts-detail-section")).toBeNull();
  });

  it("drops the answer for an id that is no longer shown", async () => {
    const first = deferred<ItemDetail>();
    new FakeBridge()
      .answer("vault_get", (args) => (args.id === "a" ? first.promise : detail({ ...noteData, Name: "Segundo" }, { id: "b" })))
      .answer("site_icons", () => ({}))
      .install();
    const view = render(<ItemDetailView id="a" />);
    view.rerender(<ItemDetailView id="b" />);
    await act(settle);
    await act(async () => {
      first.resolve(detail({ ...noteData, Name: "Primeiro" }, { id: "a" }));
      await settle();
    });
    expect(screen.getByRole("heading", { name: "Segundo" })).toBeTruthy();
  });
});

describe("ItemDetailView actions", () => {
  const refused = { code: "FORBIDDEN", message: "Este item está numa coleção somente leitura para você" };

  it.each<[string, string, Partial<ItemDetail>, string, string | null]>([
    ["trash", "Mover para a lixeira", {}, "Movido para a lixeira", null],
    ["duplicate", "Duplicar", {}, "Item duplicado", "copy1"],
    ["restore", "Restaurar", { deletedDate: "2026-05-01T00:00:00Z" }, "Item restaurado", "it1"],
  ])("%s: runs its command, changes the selection, confirms, then reloads", async (_case, button, change, toast, selected) => {
    const command = { trash: "vault_trash", duplicate: "vault_duplicate", restore: "vault_restore" }[_case]!;
    const bridge = await show(detail(noteData, change), (b) =>
      b.answer(command, () => (command === "vault_duplicate" ? detail(noteData, { id: "copy1" }) : null)),
    );
    const success = vi.spyOn(notify, "success");
    const undoable = vi.spyOn(notify, "undoable");
    await press(button);
    expect(commandCalls(bridge, command).map((c) => c.args)).toStrictEqual([{ id: "it1" }]);
    expect(vaultStore.getState().selectedId).toBe(selected);
    expect([...success.mock.calls, ...undoable.mock.calls].map((c) => c[0])).toStrictEqual([toast]);
    const order = bridge.calls.map((c) => c.command).filter((c) => c === command || c === "vault_list");
    expect(order).toStrictEqual([command, "vault_list"]);
  });

  it.each([
    ["vault_trash", "Mover para a lixeira", {}, "mover para a lixeira"],
    ["vault_duplicate", "Duplicar", {}, "duplicar o item"],
    ["vault_restore", "Restaurar", { deletedDate: "2026-05-01T00:00:00Z" }, "restaurar o item"],
  ])("a refused %s shows the message and changes neither selection nor store", async (command, button, change, action) => {
    const bridge = await show(detail(noteData, change), (b) =>
      b.answer(command, () => {
        throw refused;
      }),
    );
    const error = vi.spyOn(notify, "error");
    await press(button);
    expect(error).toHaveBeenCalledWith(`Não foi possível ${action}: este item está numa coleção somente leitura para você`);
    expect(vaultStore.getState().selectedId).toBe("it1");
    expect(commandCalls(bridge, "vault_list")).toHaveLength(0);
  });

  it("the trash's toast offers Desfazer, which restores the item and shows it again", async () => {
    const bridge = await show(detail(noteData), (b) => b.answer("vault_trash", () => null).answer("vault_restore", () => null));
    const undoable = vi.spyOn(notify, "undoable");
    const success = vi.spyOn(notify, "success");
    await press("Mover para a lixeira");
    expect(vaultStore.getState().selectedId).toBeNull();
    const [[, undo]] = undoable.mock.calls;
    expect(undo.label).toBe("Desfazer");
    await act(async () => {
      undo.run();
      await settle();
    });
    expect(commandCalls(bridge, "vault_restore").map((c) => c.args)).toStrictEqual([{ id: "it1" }]);
    expect(vaultStore.getState().selectedId).toBe("it1");
    expect(success).toHaveBeenCalledWith("Item restaurado");
  });

  it("edit opens the editor on this item", async () => {
    await show(detail(noteData));
    await press("Editar");
    expect(vaultStore.getState().editing).toBe("it1");
  });

  it("a trashed item offers only restore and delete for good", async () => {
    await show(detail(noteData, { deletedDate: "2026-05-01T00:00:00Z" }));
    const names = [...document.querySelectorAll(".ts-detail-actions button")].map((b) => b.textContent!.trim());
    expect(names).toStrictEqual(["Restaurar", "Excluir de vez"]);
  });

  it.each([
    ["local", "O item é apagado permanentemente."],
    ["synced", "O item é apagado permanentemente deste computador e da Conta Tessary."],
    ["pending_update", "O item é apagado permanentemente deste computador e da Conta Tessary."],
  ] as const)("the delete dialog of a %s item reads %j", async (syncState, text) => {
    await show(detail(noteData, { deletedDate: "2026-05-01T00:00:00Z", syncState }));
    await press("Excluir de vez");
    const dialog = screen.getByRole("dialog", { name: "Excluir de vez?" });
    expect(within(dialog).getByText(text)).toBeTruthy();
  });

  it("delete for good: a refusal keeps the dialog open; success closes it, clears the selection and reloads", async () => {
    let refuse = true;
    const bridge = await show(detail(noteData, { deletedDate: "2026-05-01T00:00:00Z" }), (b) =>
      b.answer("vault_delete", () => {
        if (refuse) throw refused;
        return null;
      }),
    );
    const error = vi.spyOn(notify, "error");
    const success = vi.spyOn(notify, "success");
    await press("Excluir de vez");
    await press("Excluir");
    expect(error).toHaveBeenCalledWith("Não foi possível excluir o item: este item está numa coleção somente leitura para você");
    expect(screen.getByRole("dialog", { name: "Excluir de vez?" })).toBeTruthy();
    expect(vaultStore.getState().selectedId).toBe("it1");
    refuse = false;
    await press("Excluir");
    expect(commandCalls(bridge, "vault_delete").map((c) => c.args)).toStrictEqual([{ id: "it1" }, { id: "it1" }]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(vaultStore.getState().selectedId).toBeNull();
    expect(success).toHaveBeenCalledWith("Item excluído");
    expect(commandCalls(bridge, "vault_list")).toHaveLength(1);
  });
});
