import { describe, expect, it } from "vitest";
import type { StorageInfo } from "../api/types";
import { appStatus, profile } from "../stores/test-bridge";
import { defaultPostgresForm } from "./postgres-location";
import {
  adminConnectionText,
  alreadyInTarget,
  copyThereText,
  leftBehindText,
  noCopyNote,
  storageChangeError,
  vaultsLeftBehind,
} from "./storage-messages";

const withEmail = (id: string, email: string) => ({ ...profile(id), email });

describe("vaultsLeftBehind", () => {
  it.each([
    ["one vault, the open one", [withEmail("a", "ana@x.com")], "a", []],
    [
      "the others of the database, in its order",
      [withEmail("a", "ana@x.com"), withEmail("b", "bia@x.com"), withEmail("c", "caio@x.com")],
      "b",
      ["ana@x.com", "caio@x.com"],
    ],
    ["nothing open: every vault", [withEmail("a", "ana@x.com"), withEmail("b", "bia@x.com")], null, ["ana@x.com", "bia@x.com"]],
  ] as const)("%s", (_label, profiles, open, expected) => {
    expect(vaultsLeftBehind(appStatus({ profiles: [...profiles], unlockedProfileId: open }))).toEqual(expected);
  });

  it.each([
    [[], true, "sqlite", null],
    [["bia@x.com"], true, "sqlite", "Os outros cofres deste arquivo do cofre não são copiados e continuam só nele: bia@x.com."],
    [
      ["bia@x.com", "caio@x.com"],
      false,
      "postgres",
      "Os outros cofres deste servidor continuam nele e só abrem no destino escolhido se já estiverem lá: bia@x.com, caio@x.com.",
    ],
  ] as const)("the confirmation's sentence for %j (copy %s, from %s)", (emails, copy, current, expected) => {
    expect(leftBehindText(emails, copy, current)).toBe(expected);
  });

  it.each([
    ["sqlite", "O que você mudou no arquivo do cofre que você deixa fica só nele."],
    ["postgres", "O que você mudou no servidor que você deixa fica só nele."],
  ] as const)("a move without a copy from %s says the changes stay behind", (current, expected) => {
    expect(noCopyNote(current)).toBe(expected);
  });
});

describe("copyThereText", () => {
  it.each([
    ["same", "O cofre bloqueia e você desbloqueia a cópia que está lá, com a mesma senha mestra de agora."],
    ["older", "O cofre bloqueia e você desbloqueia o cofre que está lá, com a senha mestra que ele tinha lá."],
    ["none", "Este cofre não está lá: o cofre bloqueia e o desbloqueio oferece só os cofres que já estão no destino."],
    [null, "O cofre bloqueia e você desbloqueia o cofre que está lá, com a senha mestra que ele tinha lá."],
  ] as const)("a move without a copy onto %s promises no password it cannot know", (there, expected) => {
    expect(copyThereText(there)).toBe(expected);
    if (there !== "same") expect(copyThereText(there)).not.toContain("mesma senha mestra");
  });
});

const pgStorage: StorageInfo = {
  mode: "postgres",
  location: "ana@servidor-bd:5433/cofres",
  pendingMigrations: [],
  attachments: true,
  attachmentsFolder: null,
};
const sqliteStorage: StorageInfo = { ...pgStorage, mode: "sqlite", location: "/d/vault.db" };
const adminForm = { ...defaultPostgresForm, host: "Servidor-BD", port: "5433", database: "cofres", user: " postgres ", password: "x" };
const nativeAdmin = {
  code: "LAN_ADMIN_CONNECTION",
  message:
    'O usuário "postgres" administra o servidor PostgreSQL (superusuário, BYPASSRLS ou CREATEROLE) e não pode ficar salvo neste computador. Use-o só para preparar o servidor e criar o seu usuário ("Preparar e usar meu usuário") e conecte com o usuário criado',
};
const head =
  'O usuário "postgres" administra o servidor PostgreSQL (superusuário, BYPASSRLS ou CREATEROLE) e não pode ficar salvo neste computador. ';
const serverTab = `${head}Crie o seu usuário na aba “Servidor da rede”, informando este administrador em “Usuário administrador”, e conecte aqui com o usuário criado.`;
const ordinaryUser = `${head}Conecte aqui com um usuário comum desse servidor, criado pelo administrador do PostgreSQL.`;

describe("storageChangeError", () => {
  it.each([
    [
      "the target holds the vault",
      { code: "STORE", message: "configuração do banco inválida: o banco de destino já tem este cofre" },
      "sqlite",
      sqliteStorage,
      alreadyInTarget,
    ],
    [
      "another store failure is shown as it is",
      { code: "STORE", message: "configuração do banco inválida: cofre não encontrado" },
      "sqlite",
      sqliteStorage,
      "configuração do banco inválida: cofre não encontrado",
    ],
    [
      "the same text under another code is not taken for it",
      { code: "IO", message: "configuração do banco inválida: o banco de destino já tem este cofre" },
      "sqlite",
      sqliteStorage,
      "configuração do banco inválida: o banco de destino já tem este cofre",
    ],
    ["an administrator on the server in use: the server tab", nativeAdmin, "postgres", pgStorage, serverTab],
    [
      "an administrator of another server: an ordinary user",
      nativeAdmin,
      "postgres",
      { ...pgStorage, location: "ana@outro:5433/cofres" },
      ordinaryUser,
    ],
    [
      "another database of the same server: an ordinary user",
      nativeAdmin,
      "postgres",
      { ...pgStorage, location: "ana@servidor-bd:5433/outro" },
      ordinaryUser,
    ],
    ["an administrator while on SQLite: an ordinary user", nativeAdmin, "postgres", sqliteStorage, ordinaryUser],
    [
      "a server that cannot be reached: a sentence naming the connection",
      { code: "STORE", message: "banco de dados: o servidor do banco não foi encontrado (confira o endereço)" },
      "postgres",
      sqliteStorage,
      "Não foi possível conectar ao servidor: o servidor do banco não foi encontrado (confira o endereço)",
    ],
    [
      "a file that cannot be opened: a sentence naming the opening",
      { code: "STORE", message: "banco de dados: o arquivo do banco não abriu" },
      "sqlite",
      sqliteStorage,
      "Não foi possível abrir o arquivo do cofre: o arquivo do banco não abriu",
    ],
    [
      "the store's prefix under another code is shown as it is",
      { code: "IO", message: "banco de dados: x" },
      "postgres",
      pgStorage,
      "banco de dados: x",
    ],
    ["any other refusal", { code: "INVALID_INPUT", message: "O cofre já está neste banco" }, "sqlite", sqliteStorage, "O cofre já está neste banco"],
  ] as const)("%s", (_label, failure, mode, storage, expected) => {
    const shown = storageChangeError(failure, mode, adminForm, storage);
    expect(shown).toBe(expected);
    expect(shown).not.toContain("Preparar e usar meu usuário");
  });

  it("the port left empty counts as 5432", () => {
    const storage = { ...pgStorage, location: "ana@servidor-bd/cofres" };
    expect(adminConnectionText({ ...adminForm, port: "" }, storage)).toBe(serverTab);
  });
});
