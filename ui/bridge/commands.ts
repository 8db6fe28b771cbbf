import { shellBridge, type InvokeOptions } from "./shell";

/**
 * Calls a named command and hands back the shell's promise unchanged: it
 * resolves with the parsed result or rejects with the command's error value.
 */
export function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
  return shellBridge().invoke(command, args, options) as Promise<T>;
}

/** An event as the shell delivers it; `payload` holds what the native side emitted. */
export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface ListenOptions {
  /** Only events addressed to the window with this label; any target when absent. */
  target?: string;
}

export type Unlisten = () => Promise<void>;

/** Subscribes a handler to an event; resolves with the function that removes it. */
export async function listenEvent<T>(event: string, handler: (event: ShellEvent<T>) => void, options: ListenOptions = {}): Promise<Unlisten> {
  const bridge = shellBridge();
  const handlerId = bridge.transformCallback((data) => handler(data as ShellEvent<T>));
  const target = typeof options.target === "string" ? { kind: "label", label: options.target } : { kind: "any" };
  let eventId: number;
  try {
    eventId = await invokeCommand<number>("plugin:event|listen", { event, target, handler: handlerId });
  } catch (failure) {
    bridge.unregisterCallback(handlerId);
    throw failure;
  }
  return async () => {
    bridge.unregisterCallback(handlerId);
    await invokeCommand("plugin:event|unlisten", { event, eventId });
  };
}

/** Subscribes a callback to an event's payload; resolves with the unsubscribe function. */
export function onEvent<T>(event: string, callback: (payload: T) => void): Promise<Unlisten> {
  return listenEvent<T>(event, (e) => callback(e.payload));
}
