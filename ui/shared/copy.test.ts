import { afterEach, describe, expect, it } from "vitest";
import { initialStatusState, statusStore } from "../stores/status";
import { appStatus } from "../stores/test-bridge";
import { clipboardDelayText, clipboardNotice, copiedToastText, copiedWord } from "./copy";

afterEach(() => statusStore.setState({ ...initialStatusState }));

describe("the copy toast's wording", () => {
  it.each([
    ["Senha", "copiada"],
    ["Notas", "copiadas"],
    ["Usada até 01/02/2025 10:00", "copiada"],
    ["senha do Wi-Fi", "copiada"],
    ["URL de callback", "copiada"],
    ["Código de acesso", "copiado"],
    ["Usuário", "copiado"],
    ["Código de segurança", "copiado"],
    ["E-mail", "copiado"],
    ["Campo 3", "copiado"],
    ["", "copiado"],
  ])("%s is %s", (label, word) => {
    expect(copiedWord(label)).toBe(word);
  });

  it.each([
    [5, "5 segundos"],
    [30, "30 segundos"],
    [60, "1 minuto"],
    [90, "90 segundos"],
    [120, "2 minutos"],
    [600, "10 minutos"],
  ])("a delay of %i s reads %s", (seconds, words) => {
    expect(clipboardDelayText(seconds)).toBe(words);
  });

  it("names the delay the settings hold, and says nothing exact before they are known", () => {
    expect(clipboardNotice()).toBe("some da área de transferência em alguns segundos");
    const status = appStatus();
    statusStore.setState({ status: { ...status, settings: { ...status.settings, clipboardClearSeconds: 120 } } });
    expect(copiedToastText("Senha")).toBe("Senha copiada — some da área de transferência em 2 minutos");
    // The native side never clears sooner than 5 s.
    expect(clipboardNotice(0)).toBe("some da área de transferência em 5 segundos");
  });
});
