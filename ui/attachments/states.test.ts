import { describe, expect, it } from "vitest";
import type { AttachmentView } from "../api/types";
import { addOutcome, deleteWarning } from "./states";
import { attachment } from "./test-attachments";

const refusedOld = attachment("old", { state: "rejected", error: "Cota do workspace esgotada" });

describe("addOutcome", () => {
  it.each<[string, AttachmentView[], AttachmentView[], ReturnType<typeof addOutcome>]>([
    ["a sent file", [], [attachment("n", { state: "pending_upload" })], { tone: "success", text: "Anexo adicionado" }],
    [
      "a sent file beside an older refused one",
      [refusedOld],
      [refusedOld, attachment("n", { state: "cached" })],
      { tone: "success", text: "Anexo adicionado" },
    ],
    [
      "a sent file listed before the older refused one",
      [refusedOld],
      [attachment("n", { state: "local" }), refusedOld],
      { tone: "success", text: "Anexo adicionado" },
    ],
    [
      "a refused new file with its reason, not the older one's",
      [refusedOld],
      [refusedOld, attachment("n", { state: "rejected", error: "Tipo de arquivo bloqueado" })],
      { tone: "error", text: "Anexo guardado aqui, mas não enviado: Tipo de arquivo bloqueado" },
    ],
    [
      "a refused new file without a reason",
      [],
      [attachment("n", { state: "rejected", error: null })],
      { tone: "error", text: "Anexo guardado aqui, mas não enviado: recusado pelo servidor" },
    ],
    [
      "a refused new file with an empty reason",
      [attachment("a")],
      [attachment("a"), attachment("n", { state: "rejected", error: "" })],
      { tone: "error", text: "Anexo guardado aqui, mas não enviado: recusado pelo servidor" },
    ],
    [
      "an older file refused meanwhile, the new one sent",
      [attachment("a", { state: "pending_upload" })],
      [attachment("a", { state: "rejected", error: "Cota" }), attachment("n")],
      { tone: "success", text: "Anexo adicionado" },
    ],
  ])("%s", (_case, before, after, expected) => {
    expect(addOutcome(before, after)).toEqual(expected);
  });
});

describe("deleteWarning", () => {
  it.each<[AttachmentView["state"], string]>([
    ["local", "O arquivo é apagado deste cofre. Não dá para desfazer."],
    ["synced", "O arquivo é apagado deste computador e da Conta Tessary (no cofre web e nos outros dispositivos)."],
    ["cached", "O arquivo é apagado deste computador e da Conta Tessary (no cofre web e nos outros dispositivos)."],
    ["pending_upload", "O arquivo é apagado deste computador e da Conta Tessary (no cofre web e nos outros dispositivos)."],
    ["rejected", "O arquivo é apagado deste computador e da Conta Tessary (no cofre web e nos outros dispositivos)."],
  ])("%s", (state, text) => {
    expect(deleteWarning(state)).toBe(text);
  });
});
