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

/** The text a toast or notice shows for any failure value. */
export function errorMessage(value: unknown): string {
  if (isAppError(value)) return String(value.message);
  if (value instanceof Error) return value.message;
  return String(value);
}
