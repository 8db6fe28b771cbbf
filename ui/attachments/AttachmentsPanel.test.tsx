import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AttachmentView } from "../api/types";
import { FakeBridge, uninstallBridge } from "../bridge/fake-bridge";
import { notify } from "../kit";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus, commandCalls, deferred, settle } from "../stores/test-bridge";
import { AttachmentsPanel } from "./AttachmentsPanel";
import { attachment } from "./test-attachments";

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

const failure = (message: string) => ({ code: "INVALID_INPUT", message });

let success: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  success = vi.spyOn(notify, "success").mockReturnValue(0);
  error = vi.spyOn(notify, "error").mockReturnValue(0);
  statusStore.setState({ ...initialStatusState, loading: false, status: appStatus() });
});
afterEach(() => {
  cleanup();
  uninstallBridge();
  vi.restoreAllMocks();
  statusStore.setState({ ...initialStatusState });
});

async function mount(
  list: AttachmentView[] | (() => unknown),
  answers: Answers = {},
  props: { canWrite?: boolean; deleted?: boolean } = {},
): Promise<FakeBridge> {
  const bridge = new FakeBridge().answer("attachments_list", typeof list === "function" ? list : () => list);
  for (const [command, fn] of Object.entries(answers)) bridge.answer(command, fn);
  bridge.install();
  render(<AttachmentsPanel itemId="i1" canWrite={props.canWrite ?? true} deleted={props.deleted ?? false} />);
  await act(settle);
  return bridge;
}

const panel = () => document.querySelector(".ts-attachments");
const addButton = () => screen.queryByRole("button", { name: "Adicionar" });
const deleteButtons = () => screen.queryAllByRole("button", { name: /^Excluir / });
const toasts = () => ({ success: success.mock.calls.map((c) => c[0]), error: error.mock.calls.map((c) => c[0]) });

describe("AttachmentsPanel display", () => {
  it.each<[AttachmentView["state"], string, string]>([
    ["local", "Neste cofre", "ts-tone-muted"],
    ["pending_upload", "Aguardando envio", "ts-tone-warning"],
    ["synced", "Na nuvem", "ts-tone-primary"],
    ["cached", "Disponível offline", "ts-tone-success"],
    ["pending_delete", "Excluindo", "ts-tone-warning"],
    ["rejected", "Não enviado", "ts-tone-danger"],
  ])("a %s attachment shows the badge %s", async (state, label, tone) => {
    await mount([attachment("a", { state, error: state === "rejected" ? "Arquivo bloqueado pela política" : null })]);
    const row = screen.getByRole("listitem");
    const badge = within(row).getByText(label, { selector: ".ts-badge" });
    expect(badge.className).toContain(tone);
    expect(within(row).getByText("2.00 KB")).toBeTruthy();
    expect(within(row).queryByText("Arquivo bloqueado pela política") !== null).toBe(state === "rejected");
    expect(within(row).queryByRole("img", { name: "Aguardando envio" }) !== null).toBe(state === "pending_upload");
  });

  it("shows nothing until the list is answered", async () => {
    const answer = deferred<AttachmentView[]>();
    await mount(() => answer.promise);
    expect(panel()).toBeNull();
    await act(async () => {
      answer.resolve([]);
      await settle();
    });
    expect(screen.getByText("Nenhum anexo. Arquivos até 100 MB, cifrados como o resto do cofre.")).toBeTruthy();
  });

  it.each<[string, { canWrite: boolean; deleted: boolean; available: boolean }, AttachmentView[], { panel: boolean; add: boolean; deletes: number }]>(
    [
      ["an editable item without attachments", { canWrite: true, deleted: false, available: true }, [], { panel: true, add: true, deletes: 0 }],
      ["a trashed item without attachments", { canWrite: true, deleted: true, available: true }, [], { panel: false, add: false, deletes: 0 }],
      [
        "a trashed editable item with attachments",
        { canWrite: true, deleted: true, available: true },
        [attachment("a")],
        { panel: true, add: false, deletes: 1 },
      ],
      ["a read-only item without attachments", { canWrite: false, deleted: false, available: true }, [], { panel: false, add: false, deletes: 0 }],
      [
        "a read-only item with attachments",
        { canWrite: false, deleted: false, available: true },
        [attachment("a"), attachment("b")],
        { panel: true, add: false, deletes: 0 },
      ],
      [
        "an editable item on a workspace without the tables",
        { canWrite: true, deleted: false, available: false },
        [],
        { panel: true, add: false, deletes: 0 },
      ],
      [
        "a read-only item on a workspace without the tables",
        { canWrite: false, deleted: false, available: false },
        [],
        { panel: false, add: false, deletes: 0 },
      ],
      [
        "an editable item with attachments on a workspace without the tables",
        { canWrite: true, deleted: false, available: false },
        [attachment("a")],
        { panel: true, add: false, deletes: 1 },
      ],
    ],
  )("%s", async (_case, { canWrite, deleted, available }, list, expected) => {
    statusStore.setState({ status: appStatus({ storage: { ...appStatus().storage!, attachments: available } }) });
    await mount(list, {}, { canWrite, deleted });
    expect(panel() !== null).toBe(expected.panel);
    expect(addButton() !== null).toBe(expected.add);
    expect(deleteButtons()).toHaveLength(expected.deletes);
    if (!expected.panel) return;
    expect(screen.queryByText(/^Anexos aguardam o administrador/) !== null).toBe(!available);
    expect(screen.queryAllByRole("button", { name: /^Salvar / })).toHaveLength(list.length);
    expect(screen.queryByText("Nenhum anexo. Arquivos até 100 MB, cifrados como o resto do cofre.") !== null).toBe(list.length === 0);
  });

  it("takes attachments as available while no status or no storage is held", async () => {
    statusStore.setState({ status: null });
    await mount([]);
    expect(addButton()).toBeTruthy();
    cleanup();
    statusStore.setState({ status: appStatus({ storage: null }) });
    await mount([]);
    expect(addButton()).toBeTruthy();
  });

  it("marks an attachment without a key and keeps it from being saved", async () => {
    await mount([attachment("a", { readable: false }), attachment("b")]);
    const [withoutKey, withKey] = screen.getAllByRole("listitem");
    expect(within(withoutKey).getByRole("img", { name: "Sem chave" })).toBeTruthy();
    expect(within(withKey).queryByRole("img", { name: "Sem chave" })).toBeNull();
    expect((within(withoutKey).getByRole("button", { name: "Salvar a.pdf" }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(withKey).getByRole("button", { name: "Salvar b.pdf" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows an item whose list fails to load as having no attachment", async () => {
    await mount(() => {
      throw failure("Item não encontrado");
    });
    expect(screen.getByText("Nenhum anexo. Arquivos até 100 MB, cifrados como o resto do cofre.")).toBeTruthy();
    expect(toasts().error).toEqual([]);
  });
});

describe("AttachmentsPanel adding", () => {
  const refusedOld = attachment("old", { state: "rejected", error: "Cota do workspace esgotada" });

  it("asks for one file, no folder, no filter, and sends its path", async () => {
    const bridge = await mount([], {
      "plugin:dialog|open": () => "/home/ana/contrato.pdf",
      attachment_add: () => [attachment("n", { fileName: "contrato.pdf", state: "pending_upload" })],
    });
    fireEvent.click(addButton()!);
    await act(settle);
    expect(commandCalls(bridge, "plugin:dialog|open")[0].args).toEqual({ options: { title: "Anexar arquivo", multiple: false, directory: false } });
    expect(commandCalls(bridge, "attachment_add")[0].args).toEqual({ id: "i1", path: "/home/ana/contrato.pdf" });
    expect(screen.getByText("contrato.pdf")).toBeTruthy();
    expect(toasts()).toEqual({ success: ["Anexo adicionado"], error: [] });
  });

  it.each<[string, AttachmentView, { success: string[]; error: string[] }]>([
    [
      "a sent file beside an older refused one is a success",
      attachment("n", { state: "pending_upload" }),
      { success: ["Anexo adicionado"], error: [] },
    ],
    [
      "a refused new file shows its own reason",
      attachment("n", { state: "rejected", error: "Tipo de arquivo bloqueado" }),
      { success: [], error: ["Anexo guardado aqui, mas não enviado: Tipo de arquivo bloqueado"] },
    ],
  ])("%s", async (_case, added, expected) => {
    await mount([refusedOld], {
      "plugin:dialog|open": () => "/f.bin",
      attachment_add: () => [refusedOld, added],
    });
    fireEvent.click(addButton()!);
    await act(settle);
    expect(toasts()).toEqual(expected);
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
  });

  it.each<[string, unknown]>([
    ["a cancelled dialog", null],
    ["a list of paths", ["/a", "/b"]],
  ])("does nothing after %s", async (_case, answer) => {
    const bridge = await mount([], { "plugin:dialog|open": () => answer, attachment_add: () => [] });
    fireEvent.click(addButton()!);
    await act(settle);
    expect(commandCalls(bridge, "attachment_add")).toHaveLength(0);
    expect(toasts()).toEqual({ success: [], error: [] });
    expect((addButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows a refused add's message, keeps the list and frees the button", async () => {
    await mount([attachment("a")], {
      "plugin:dialog|open": () => "/grande.iso",
      attachment_add: () => {
        throw failure("O anexo precisa ter entre 1 byte e 100 MB");
      },
    });
    fireEvent.click(addButton()!);
    await act(settle);
    expect(toasts().error).toEqual(["Não foi possível adicionar o anexo: o anexo precisa ter entre 1 byte e 100 MB"]);
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    expect((addButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows the add button busy while the file is sent", async () => {
    const answer = deferred<AttachmentView[]>();
    await mount([], { "plugin:dialog|open": () => "/f", attachment_add: () => answer.promise });
    fireEvent.click(addButton()!);
    await act(settle);
    expect(addButton()!.getAttribute("aria-busy")).toBe("true");
    await act(async () => {
      answer.resolve([attachment("n")]);
      await settle();
    });
    expect(addButton()!.getAttribute("aria-busy")).toBeNull();
  });
});

describe("AttachmentsPanel saving", () => {
  it.each<[AttachmentView["state"], number]>([
    ["synced", 2],
    ["cached", 1],
    ["local", 1],
  ])("saves a %s attachment under the chosen path, reading the list %i time(s)", async (state, lists) => {
    const bridge = await mount([attachment("a", { fileName: "foto.jpg", state })], {
      "plugin:dialog|save": () => "/home/ana/foto.jpg",
      attachment_save: () => null,
    });
    fireEvent.click(screen.getByRole("button", { name: "Salvar foto.jpg" }));
    await act(settle);
    expect(commandCalls(bridge, "plugin:dialog|save")[0].args).toEqual({ options: { title: "Salvar anexo", defaultPath: "foto.jpg" } });
    expect(commandCalls(bridge, "attachment_save")[0].args).toEqual({ id: "i1", attachmentId: "a", path: "/home/ana/foto.jpg" });
    expect(toasts()).toEqual({ success: ["“foto.jpg” salvo"], error: [] });
    expect(commandCalls(bridge, "attachments_list")).toHaveLength(lists);
  });

  it("does nothing when the save dialog is cancelled", async () => {
    const bridge = await mount([attachment("a")], { "plugin:dialog|save": () => null, attachment_save: () => null });
    fireEvent.click(screen.getByRole("button", { name: "Salvar a.pdf" }));
    await act(settle);
    expect(commandCalls(bridge, "attachment_save")).toHaveLength(0);
    expect(toasts()).toEqual({ success: [], error: [] });
  });

  it("shows a failed save's message and frees the button", async () => {
    await mount([attachment("a")], {
      "plugin:dialog|save": () => "/x",
      attachment_save: () => {
        throw failure("Este anexo não tem chave (registro antigo) e não pode ser aberto");
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Salvar a.pdf" }));
    await act(settle);
    expect(toasts().error).toEqual(["Não foi possível salvar o anexo: este anexo não tem chave (registro antigo) e não pode ser aberto"]);
    expect((screen.getByRole("button", { name: "Salvar a.pdf" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("moves the busy mark from an add to a save, leaving other rows enabled", async () => {
    const added = deferred<AttachmentView[]>();
    const saved = deferred<null>();
    await mount([attachment("a"), attachment("b")], {
      "plugin:dialog|open": () => "/f",
      "plugin:dialog|save": () => "/s",
      attachment_add: () => added.promise,
      attachment_save: () => saved.promise,
    });
    fireEvent.click(addButton()!);
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Salvar a.pdf" }));
    await act(settle);
    expect(addButton()!.getAttribute("aria-busy")).toBeNull();
    expect(screen.getByRole("button", { name: "Salvar a.pdf" }).getAttribute("aria-busy")).toBe("true");
    expect((screen.getByRole("button", { name: "Salvar b.pdf" }) as HTMLButtonElement).disabled).toBe(false);
    await act(async () => {
      added.resolve([attachment("a"), attachment("b"), attachment("n")]);
      await settle();
    });
    expect(screen.getAllByRole("listitem")).toHaveLength(3);
    expect(screen.getByRole("button", { name: "Salvar a.pdf" }).getAttribute("aria-busy")).toBeNull();
    await act(async () => {
      saved.resolve(null);
      await settle();
    });
  });
});

describe("AttachmentsPanel deleting", () => {
  const dialog = () => screen.queryByRole("dialog");

  it.each<[AttachmentView["state"], string]>([
    ["local", "O arquivo é apagado deste cofre. Não dá para desfazer."],
    ["cached", "O arquivo é apagado deste computador e da Conta Tessary (no cofre web e nos outros dispositivos)."],
  ])("asks before deleting a %s attachment", async (state, text) => {
    await mount([attachment("a", { fileName: "nota.txt", state })]);
    fireEvent.click(screen.getByRole("button", { name: "Excluir nota.txt" }));
    const open = screen.getByRole("dialog", { name: "Excluir “nota.txt”?" });
    expect(within(open).getByText(text)).toBeTruthy();
  });

  it("deletes on confirmation: the answer becomes the list and the dialog closes", async () => {
    const bridge = await mount([attachment("a"), attachment("b")], { attachment_delete: () => [attachment("b")] });
    fireEvent.click(screen.getByRole("button", { name: "Excluir a.pdf" }));
    fireEvent.click(within(dialog()!).getByRole("button", { name: "Excluir" }));
    await act(settle);
    expect(commandCalls(bridge, "attachment_delete")[0].args).toEqual({ id: "i1", attachmentId: "a" });
    expect(dialog()).toBeNull();
    expect(screen.getAllByRole("listitem").map((r) => within(r).getByText(/\.pdf$/).textContent)).toEqual(["b.pdf"]);
    expect(toasts()).toEqual({ success: ["Anexo excluído"], error: [] });
  });

  it("keeps the dialog and the list after a failed delete", async () => {
    await mount([attachment("a")], {
      attachment_delete: () => {
        throw failure("Anexo não encontrado");
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Excluir a.pdf" }));
    fireEvent.click(within(dialog()!).getByRole("button", { name: "Excluir" }));
    await act(settle);
    expect(toasts().error).toEqual(["Não foi possível excluir o anexo: anexo não encontrado"]);
    expect(dialog()).toBeTruthy();
    expect((within(dialog()!).getByRole("button", { name: "Excluir" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });

  it.each<[string, () => void]>([
    ["Cancelar", () => fireEvent.click(within(dialog()!).getByRole("button", { name: "Cancelar" }))],
    ["Escape", () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" })],
  ])("closes on %s without deleting", async (_case, close) => {
    const bridge = await mount([attachment("a")], { attachment_delete: () => [] });
    fireEvent.click(screen.getByRole("button", { name: "Excluir a.pdf" }));
    expect(dialog()).toBeTruthy();
    close();
    expect(dialog()).toBeNull();
    expect(commandCalls(bridge, "attachment_delete")).toHaveLength(0);
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });
});

describe("AttachmentsPanel item change", () => {
  it("reads the new item's list and drops the old item's late answer", async () => {
    const first = deferred<AttachmentView[]>();
    const bridge = new FakeBridge().answer("attachments_list", (args) => (args.id === "i1" ? first.promise : [attachment("z")])).install();
    const { rerender } = render(<AttachmentsPanel itemId="i1" canWrite deleted={false} />);
    await act(settle);
    rerender(<AttachmentsPanel itemId="i2" canWrite deleted={false} />);
    await act(settle);
    await act(async () => {
      first.resolve([attachment("old")]);
      await settle();
    });
    expect(commandCalls(bridge, "attachments_list").map((c) => c.args)).toEqual([{ id: "i1" }, { id: "i2" }]);
    expect(screen.getAllByRole("listitem").map((r) => within(r).getByText(/\.pdf$/).textContent)).toEqual(["z.pdf"]);
  });
});
