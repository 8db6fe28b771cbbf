import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";

export interface SiteIconState {
  /** Host → icon as a data address, or null when the host has none. */
  icons: Record<string, string | null>;
  /** Counts the answers written into `icons` (the map itself is updated in place). */
  revision: number;
}

export interface SiteIconActions {
  /** Asks for one host's icon; hosts asked within a short burst go in one call. */
  request(host: string): void;
  /** Forgets the icons held; a batch on its way still lands when it answers. */
  clear(): void;
}

export type SiteIconStore = SiteIconState & SiteIconActions;

export const ICON_BATCH_DELAY_MS = 30;

export function createSiteIconStore() {
  const queue: string[] = [];
  const underWay = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;

  return createStore<SiteIconStore>()((set, get) => {
    async function flush() {
      const hosts = queue.splice(0);
      timer = null;
      let answer: Record<string, string | null | undefined> | null;
      try {
        answer = await api.siteIcons(hosts);
      } catch {
        answer = null;
      }
      // The answer is written into the map held, not a copy of it: with
      // thousands of hosts a copy per batch costs more than the batch. Each
      // icon reads its own host (per-key selectors), and `revision` tells
      // them something landed.
      const icons = get().icons;
      for (const host of hosts) {
        icons[host] = answer?.[host] ?? null;
        underWay.delete(host);
      }
      set((state) => ({ revision: state.revision + 1 }));
    }

    return {
      icons: {},
      revision: 0,
      request(host) {
        if (Object.hasOwn(get().icons, host) || underWay.has(host)) return;
        underWay.add(host);
        queue.push(host);
        if (timer === null) timer = setTimeout(() => void flush(), ICON_BATCH_DELAY_MS);
      },
      clear() {
        set((state) => ({ icons: {}, revision: state.revision + 1 }));
      },
    };
  });
}

export const siteIconStore = createSiteIconStore();

export function useSiteIconStore<T>(selector: (state: SiteIconStore) => T): T {
  return useStore(siteIconStore, selector);
}
