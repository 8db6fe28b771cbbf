import { createElement, lazy, useState, type ComponentType } from "react";

/** Code kept out of the start-up script: loaded by the first `load()`, and at hand through `loaded()` once it is here. */
export interface LazyModule<M> {
  load: () => Promise<M>;
  loaded: () => M | undefined;
}

// Loads under way. The unit tests wait for them before a test file's page is
// taken down: a module still loading then fails the whole run.
const underWay = new Set<Promise<unknown>>();

/** Settles once no module of `lazyModule` is loading. */
export async function loadsSettled(): Promise<void> {
  while (underWay.size > 0) await Promise.allSettled([...underWay]);
}

/** Loads `load`'s module once; a failed load is forgotten, so the next `load()` tries again. */
export function lazyModule<M>(load: () => Promise<M>): LazyModule<M> {
  let loading: Promise<M> | undefined;
  let value: M | undefined;
  const start = () => {
    const pending = load().then(
      (module) => (value = module),
      (failure: unknown) => {
        loading = undefined;
        throw failure;
      },
    );
    underWay.add(pending);
    const done = () => underWay.delete(pending);
    pending.then(done, done);
    return pending;
  };
  return {
    load: () => (loading ??= start()),
    loaded: () => value,
  };
}

/** A component whose module loads on first render, or earlier through `preload`. */
export type LazyComponent<P> = ComponentType<P> & { preload: () => Promise<unknown> };

/**
 * A component kept out of the start-up script: its code is a chunk of its own,
 * fetched the first time it is shown or preloaded. A failed load is forgotten,
 * so the next render tries again. Once the code is here (preloaded, say), a
 * new instance renders it at once: through `lazy` even loaded code suspends
 * for a moment, and the fallback that shows holds the content back for
 * React's reveal throttle (300 ms).
 */
export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): LazyComponent<P> {
  const code = lazyModule(load);
  const Lazy = lazy(() => code.load().then((component) => ({ default: component }))) as unknown as ComponentType<P>;
  function Shown(props: P) {
    // Fixed for the instance's life, so it never remounts when the code lands.
    const [component] = useState<ComponentType<P>>(() => code.loaded() ?? Lazy);
    return createElement(component, props);
  }
  return Object.assign(Shown, { preload: code.load });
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
