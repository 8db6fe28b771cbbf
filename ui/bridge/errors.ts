/** The error object of every failed program command. */
export interface AppError {
  code: string;
  message: string;
  details?: unknown;
}

/** True for a non-null object carrying both a `code` and a `message` member. */
export function isAppError(value: unknown): value is AppError {
  return typeof value === "object" && value !== null && "code" in value && "message" in value;
}

function asSentence(text: string): string {
  return text.charAt(0).toLocaleUpperCase("pt-BR") + text.slice(1);
}

/** The text a toast or notice shows for any failure value. */
export function errorMessage(value: unknown): string {
  // A wrong password reads the same wherever it was checked: the vault's own
  // check words it in lower case, the account server's refusal as a sentence.
  if (isAppError(value)) return value.code === "WRONG_PASSWORD" ? asSentence(String(value.message)) : String(value.message);
  if (value instanceof Error) return value.message;
  return String(value);
}
