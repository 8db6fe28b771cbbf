import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { adminApi } from "../api/admin";
import { latestGate } from "./latest";

export interface RolesState {
  /** The signed-in account's workspace role names, e.g. "owner", "admin". */
  roles: string[];
  loaded: boolean;
}

export interface RolesActions {
  /** Reads the account profile's roles; never rejects, and keeps the old roles on failure. */
  load(): Promise<void>;
  reset(): void;
}

export type RolesStore = RolesState & RolesActions;

export const initialRolesState: RolesState = { roles: [], loaded: false };

export function createRolesStore() {
  // An answer still on its way when the vault locks belongs to the closed
  // vault's account; taking it would offer the console to the next one.
  const gate = latestGate();
  return createStore<RolesStore>()((set) => ({
    ...initialRolesState,
    async load() {
      const fresh = gate.begin();
      try {
        const profile = await adminApi.profile<{ Roles?: unknown } | null>();
        if (!fresh()) return;
        const roles = Array.isArray(profile?.Roles) ? profile.Roles.filter((r): r is string => typeof r === "string") : [];
        set({ roles, loaded: true });
      } catch {
        if (!fresh()) return;
        set({ loaded: true });
      }
    },
    reset() {
      gate.invalidate();
      set({ ...initialRolesState });
    },
  }));
}

export const rolesStore = createRolesStore();

export function useRolesStore<T>(selector: (state: RolesStore) => T): T {
  return useStore(rolesStore, selector);
}
