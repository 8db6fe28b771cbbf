import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";

export interface SiteIconState {
  /** Host → icon as a data address, or null when the host has none. */
  icons: Record<string, string | null>;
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
      let answer: Record<string, string | null | undefined> | null = null;
      try {
        answer = await api.siteIcons(hosts);
      } catch {
        answer = null;
      }
      const icons = { ...get().icons };
      for (const host of hosts) {
        icons[host] = answer?.[host] ?? null;
        underWay.delete(host);
      }
      set({ icons });
    }

    return {
      icons: {},
      request(host) {
        if (Object.hasOwn(get().icons, host) || underWay.has(host)) return;
        underWay.add(host);
        queue.push(host);
        if (timer === null) timer = setTimeout(() => void flush(), ICON_BATCH_DELAY_MS);
      },
      clear() {
        set({ icons: {} });
      },
    };
  });
}

export const siteIconStore = createSiteIconStore();

export function useSiteIconStore<T>(selector: (state: SiteIconStore) => T): T {
  return useStore(siteIconStore, selector);
}
