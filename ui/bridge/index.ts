export { invokeCommand, listenEvent, onEvent } from "./commands";
export type { ShellEvent, ListenOptions, Unlisten } from "./commands";
export { openFileDialog, saveFileDialog } from "./dialogs";
export type { DialogOptions, DialogFilter } from "./dialogs";
export { isAppError, errorMessage } from "./errors";
export type { AppError } from "./errors";
