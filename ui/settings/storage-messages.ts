import { errorMessage, hasErrorCode } from "../api/errors";
import type { PostgresForm } from "../api/postgres-url";
import type { AppStatus, StorageCheckResult, StorageInfo } from "../api/types";
import { parsePostgresLocation } from "./postgres-location";
import type { StorageMode } from "./storage-target";

/** The e-mails of the current database's vaults other than the open one: a move takes only the open one. */
export function vaultsLeftBehind(status: AppStatus): string[] {
  return status.profiles.filter((p) => p.id !== status.unlockedProfileId).map((p) => p.email);
}

/**
 * The confirmation's sentence about the vaults that stay in the current
 * storage (`current`, named as a file or a server), or null when there are none.
 */
export function leftBehindText(emails: readonly string[], copyVault: boolean, current: StorageMode): string | null {
  if (emails.length === 0) return null;
  const list = `${emails.join(", ")}.`;
  const here = current === "postgres" ? "deste servidor" : "deste arquivo do cofre";
  return copyVault
    ? `Os outros cofres ${here} não são copiados e continuam só nele: ${list}`
    : `Os outros cofres ${here} continuam nele e só abrem no destino escolhido se já estiverem lá: ${list}`;
}

/** What a move without a copy adds to its confirmation: nothing of the storage left behind follows the user. */
export function noCopyNote(current: StorageMode): string {
  const left = current === "postgres" ? "no servidor que você deixa" : "no arquivo do cofre que você deixa";
  return `O que você mudou ${left} fica só nele.`;
}

/**
 * What a move without a copy unlocks, by what the check found of the open
 * vault at the destination: a copy there opens with the master password it
 * had there, which is the open one's only when its key material is the same.
 */
export function copyThereText(there: StorageCheckResult["vaultThere"]): string {
  switch (there) {
    case "same":
      return "O cofre bloqueia e você desbloqueia a cópia que está lá, com a mesma senha mestra de agora.";
    case "none":
      return "Este cofre não está lá: o cofre bloqueia e o desbloqueio oferece só os cofres que já estão no destino.";
    default:
      return "O cofre bloqueia e você desbloqueia o cofre que está lá, com a senha mestra que ele tinha lá.";
  }
}

/** Said before the user confirms a move onto an older copy of the open vault. */
export const olderCopyWarning =
  "A cópia deste cofre que está lá é mais antiga: ela abre com a senha mestra que tinha quando você a deixou, e o que você mudou desde então não está nela.";

// The native refusal of a copy onto a database that holds the vault already.
const targetHoldsVault = "configuração do banco inválida: o banco de destino já tem este cofre";

// The copy there may be older than the open vault: the refusal says how what
// the vault holds now gets there too, with the commands the page already has.
export const alreadyInTarget =
  "Este cofre já está no destino. Desmarque “Copiar o cofre” para usá-lo como está lá. " +
  "Para levar o cofre como está agora: exporte-o aqui em Configurações › Exportar e importar (JSON protegido por senha), " +
  "mude sem copiar, desbloqueie o cofre de lá com a senha mestra que ele tinha lá e importe o arquivo nele. " +
  "O que a cópia de lá já tinha continua nela: os itens que ficarem repetidos podem ser apagados depois.";

/** True when the form points at the server, port and database the vault uses now. */
function sameServer(form: PostgresForm, storage: StorageInfo | null): boolean {
  if (storage?.mode !== "postgres") return false;
  const now = parsePostgresLocation(storage.location);
  return (
    now.host.toLowerCase() === form.host.trim().toLowerCase() && now.port === (form.port.trim() || "5432") && now.database === form.database.trim()
  );
}

/**
 * The refusal of an administrator's connection as this page can act on it:
 * the wizard's own button does not exist here, so it names the server tab
 * when the form points at the server in use, else an ordinary user.
 */
export function adminConnectionText(form: PostgresForm, storage: StorageInfo | null): string {
  const head = `O usuário "${form.user.trim()}" administra o servidor PostgreSQL (superusuário, BYPASSRLS ou CREATEROLE) e não pode ficar salvo neste computador. `;
  return sameServer(form, storage)
    ? `${head}Crie o seu usuário na aba “Servidor da rede”, informando este administrador em “Usuário administrador”, e conecte aqui com o usuário criado.`
    : `${head}Conecte aqui com um usuário comum desse servidor, criado pelo administrador do PostgreSQL.`;
}

// The store's own failures read "banco de dados: " and a cause in lower case,
// which alone does not say that the move stopped at reaching the target.
const storeFailurePrefix = "banco de dados: ";

/** What the change card says when "Alterar e bloquear" fails. */
export function storageChangeError(failure: unknown, mode: StorageMode, form: PostgresForm, storage: StorageInfo | null): string {
  if (hasErrorCode(failure, "STORE") && errorMessage(failure) === targetHoldsVault) return alreadyInTarget;
  if (mode === "postgres" && hasErrorCode(failure, "LAN_ADMIN_CONNECTION")) return adminConnectionText(form, storage);
  const message = errorMessage(failure);
  if (hasErrorCode(failure, "STORE") && message.startsWith(storeFailurePrefix)) {
    const cause = message.slice(storeFailurePrefix.length);
    return mode === "postgres" ? `Não foi possível conectar ao servidor: ${cause}` : `Não foi possível abrir o arquivo do cofre: ${cause}`;
  }
  return message;
}
