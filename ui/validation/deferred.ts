/**
 * A value built on its first use rather than at import: the page builds its
 * form schemas only once a form checks something, so the start does not pay
 * for every schema of every screen. The stand-in forwards every read, test
 * and write to the built value, which is built once.
 */
export function deferred<T extends object>(build: () => T): T {
  let built: T | undefined;
  const real = (): T => (built ??= build());
  return new Proxy({} as T, {
    get: (_target, key) => {
      const value = real();
      return Reflect.get(value, key, value);
    },
    set: (_target, key, next) => Reflect.set(real(), key, next),
    has: (_target, key) => Reflect.has(real(), key),
    ownKeys: () => Reflect.ownKeys(real()),
    getOwnPropertyDescriptor: (_target, key) => {
      const found = Reflect.getOwnPropertyDescriptor(real(), key);
      // The stand-in's own target holds nothing, so it may only report configurable members.
      return found ? { ...found, configurable: true } : undefined;
    },
    getPrototypeOf: () => Reflect.getPrototypeOf(real()),
  });
}
