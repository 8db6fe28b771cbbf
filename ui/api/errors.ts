import { errorMessage, isAppError } from "../bridge/errors";

export { errorMessage, isAppError } from "../bridge/errors";
export type { AppError } from "../bridge/errors";

/** A failure as a store keeps it: the command's code, or "UNKNOWN" for any other rejection. */
export interface Failure {
  code: string;
  message: string;
}

export function failureOf(value: unknown): Failure {
  return { code: isAppError(value) ? String(value.code) : "UNKNOWN", message: errorMessage(value) };
}

/** The details object of an AppError, or an empty one. */
export function errorDetails(value: unknown): Record<string, unknown> {
  const details = isAppError(value) ? value.details : undefined;
  return details && typeof details === "object" ? (details as Record<string, unknown>) : {};
}

/** True when the rejection is an AppError carrying that code. */
export function hasErrorCode(value: unknown, code: string): boolean {
  return isAppError(value) && value.code === code;
}

/**
 * The new recovery code a failure hands over: a command that stored one before
 * it failed puts it in the details, since the code the user typed or kept no
 * longer opens the vault. Null when the failure carries none.
 */
export function carriedRecoveryCode(value: unknown): string | null {
  const code = errorDetails(value).recoveryCode;
  return typeof code === "string" && code !== "" ? code : null;
}
