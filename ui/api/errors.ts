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

/** True when the rejection is an AppError carrying that code. */
export function hasErrorCode(value: unknown, code: string): boolean {
  return isAppError(value) && value.code === code;
}
