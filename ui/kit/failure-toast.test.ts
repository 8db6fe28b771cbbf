// @vitest-environment node
import { describe, expect, it } from "vitest";
import { failureText } from "./failure-toast";

const appError = (message: string, code = "IO") => ({ code, message });

describe("failureText", () => {
  it.each([
    // The native cause comes in lower case and follows the action.
    ["exportar", appError("o arquivo ou a pasta não existe"), "Não foi possível exportar: o arquivo ou a pasta não existe"],
    ["importar", appError("arquivo inválido"), "Não foi possível importar: arquivo inválido"],
    ["salvar o anexo", appError("sem permissão de gravar nesta pasta"), "Não foi possível salvar o anexo: sem permissão de gravar nesta pasta"],
    // A cause written as a sentence is made the second half of one, without its full stop.
    ["excluir o anexo", appError("Anexo não encontrado."), "Não foi possível excluir o anexo: anexo não encontrado"],
    ["exportar", appError("Senha mestra incorreta", "WRONG_PASSWORD"), "Não foi possível exportar: senha mestra incorreta"],
    // Names and acronyms keep their capitals.
    ["sincronizar", "Tessary fora do ar", "Não foi possível sincronizar: Tessary fora do ar"],
    ["conectar", appError("PostgreSQL recusou a conexão"), "Não foi possível conectar: PostgreSQL recusou a conexão"],
    ["abrir o link", appError("URL inválida"), "Não foi possível abrir o link: URL inválida"],
    // A cause that already says what failed is not said twice.
    ["copiar a senha", appError("Não foi possível copiar: área de transferência ocupada"), "Não foi possível copiar: área de transferência ocupada"],
    // Texts, plain errors and failures with no text.
    ["gerar a senha", new Error("gerador indisponível"), "Não foi possível gerar a senha: gerador indisponível"],
    ["bloquear o cofre", appError("  "), "Não foi possível bloquear o cofre"],
    ["carregar os conflitos", "Sem conexão com o servidor", "Não foi possível carregar os conflitos: sem conexão com o servidor"],
  ])("%s: %j", (action, failure, text) => {
    const shown = failureText(action, failure);
    expect(shown).toBe(text);
    expect(shown.charAt(0)).toBe("N");
  });
});
