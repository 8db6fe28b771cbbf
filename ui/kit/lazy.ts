import { lazy, type ComponentType } from "react";

/** A component whose module loads on first render, or earlier through `preload`. */
export type LazyComponent<P> = ComponentType<P> & { preload: () => Promise<unknown> };

/**
 * A component kept out of the start-up script: its code is a chunk of its own,
 * fetched the first time it is shown or preloaded. A failed load is forgotten,
 * so the next render tries again.
 */
export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): LazyComponent<P> {
  let loading: Promise<{ default: ComponentType<P> }> | undefined;
  const start = () =>
    (loading ??= load().then(
      (component) => ({ default: component }),
      (failure: unknown) => {
        loading = undefined;
        throw failure;
      },
    ));
  return Object.assign(lazy(start), { preload: start }) as unknown as LazyComponent<P>;
}

/** Runs `work` once the page is idle after its current frame, so it never delays a paint. */
export function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(work, { timeout: 2000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(work, 200);
  return () => window.clearTimeout(handle);
}
