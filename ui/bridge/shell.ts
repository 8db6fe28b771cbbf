// The page's only way to the native side: the bridge object that the program
// injects into the top frame before any page script runs.

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __TESSARY__?: ShellBridge;
  }
}

/** Text of the rejection when the page runs outside the program (e.g. a plain browser). */
export const BRIDGE_MISSING = "A ponte com o Tessary não está disponível nesta página";

const missingBridge: ShellBridge = {
  invoke: () => Promise.reject(BRIDGE_MISSING),
  transformCallback: () => {
    throw new Error(BRIDGE_MISSING);
  },
  unregisterCallback: () => undefined,
};

/** The injected bridge, or one that refuses every call when there is none. */
export function shellBridge(): ShellBridge {
  return window.__TESSARY__ ?? missingBridge;
}
