import { errorMessage } from "../bridge/errors";
import { notify } from "./toast";

// Names that keep their capital inside a sentence.
const properNames = /^(Tessary|PostgreSQL|SQLite|Windows|Linux|TOTP|SSO|SCIM|CSV|JSON|URL|IP)\b/;
const alreadySaid = "Não foi possível ";

/** A cause as the second half of a sentence: its first word in lower case unless it is a name or an acronym. */
function asCause(text: string): string {
  const cause = text.trim().replace(/\.$/, "");
  if (properNames.test(cause) || /^\p{Lu}{2}/u.test(cause)) return cause;
  return cause.charAt(0).toLocaleLowerCase("pt-BR") + cause.slice(1);
}

/**
 * The text of a failure toast: "Não foi possível {action}: {cause}", the
 * action in the infinitive ("exportar", "salvar o anexo") and the cause as
 * the native side or the page gave it. A cause that already says what could
 * not be done is shown alone; a failure with no text names the action only.
 */
export function failureText(action: string, failure: unknown): string {
  const message = (typeof failure === "string" ? failure : errorMessage(failure)).trim();
  if (message.startsWith(alreadySaid)) return message;
  return message === "" ? `${alreadySaid}${action}` : `${alreadySaid}${action}: ${asCause(message)}`;
}

/** Shows a failure toast naming the action that failed (see failureText). */
export function notifyFailure(action: string, failure: unknown): void {
  notify.error(failureText(action, failure));
}
