import type { ShellBridge } from "./shell";

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

/**
 * A stand-in for the injected bridge: records every call, answers from a
 * table of handlers (a thrown value becomes the rejection) and can fire
 * registered callbacks the way the shell delivers events.
 */
export class FakeBridge implements ShellBridge {
  readonly calls: RecordedCall[] = [];
  readonly callbacks = new Map<number, (data: unknown) => void>();
  private readonly answers = new Map<string, Answer>();
  private nextId = 1;

  answer(command: string, fn: Answer): this {
    this.answers.set(command, fn);
    return this;
  }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const fn = this.answers.get(command);
    if (!fn) return Promise.reject(`Command ${command} not found`);
    try {
      return Promise.resolve(fn(args));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }

  transformCallback(callback: (data: unknown) => void): number {
    const id = this.nextId++;
    this.callbacks.set(id, callback);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  fire(handlerId: number, data: unknown): void {
    this.callbacks.get(handlerId)?.(data);
  }

  install(): this {
    window.__TESSARY__ = this;
    return this;
  }
}

export function uninstallBridge(): void {
  delete window.__TESSARY__;
}

/** A promise whose settling the test decides, to order answers. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
