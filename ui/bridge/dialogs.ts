import { invokeCommand } from "./commands";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
  /** What the dialog is for ("Exportar cofre"): the dialog window's title. */
  title?: string;
}

/** The native open dialog: a path, a list of paths with `multiple`, or null when cancelled. */
export function openFileDialog(options: DialogOptions = {}): Promise<string | string[] | null> {
  Object.freeze(options);
  return invokeCommand<string | string[] | null>("plugin:dialog|open", { options });
}

/** The native save dialog: the chosen path, or null when cancelled. */
export function saveFileDialog(options: DialogOptions = {}): Promise<string | null> {
  Object.freeze(options);
  return invokeCommand<string | null>("plugin:dialog|save", { options });
}
