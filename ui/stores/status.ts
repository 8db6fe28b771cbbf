import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { AppStatus, ProfileSummary, SyncStatus, UpdateStatus } from "../api/types";
import { latestGate } from "./latest";

export interface StatusState {
  status: AppStatus | null;
  /** True only until the first status call has ended. */
  loading: boolean;
  error: string | null;
  /** The pending update: the last one received that said a version is available. */
  update: UpdateStatus | null;
}

export interface StatusActions {
  refresh(): Promise<AppStatus | null>;
  setStatus(status: AppStatus): void;
  setSync(sync: SyncStatus): void;
  markLocked(): void;
  setUpdate(update: UpdateStatus | null): void;
}

export type StatusStore = StatusState & StatusActions;

export const initialStatusState: StatusState = { status: null, loading: true, error: null, update: null };

export function createStatusStore() {
  // A status set by a command answer, or a lock, is newer than what a
  // refresh started before it can bring back.
  const gate = latestGate();
  return createStore<StatusStore>()((set, get) => ({
    ...initialStatusState,
    async refresh() {
      const fresh = gate.begin();
      try {
        const status = await api.status();
        if (!fresh()) {
          set({ loading: false });
          return get().status;
        }
        set({ status, loading: false, error: null });
        return status;
      } catch (failure) {
        if (!fresh()) {
          set({ loading: false });
          return null;
        }
        set({ loading: false, error: errorMessage(failure) });
        return null;
      }
    },
    setStatus(status) {
      gate.invalidate();
      set({ status });
    },
    setSync(sync) {
      const { status } = get();
      if (status) set({ status: { ...status, sync } });
    },
    markLocked() {
      const { status } = get();
      if (!status) return;
      gate.invalidate();
      set({ status: { ...status, unlockedProfileId: null } });
    },
    setUpdate(update) {
      set({ update: update?.available ? update : null });
    },
  }));
}

export const statusStore = createStatusStore();

export function useStatusStore<T>(selector: (state: StatusStore) => T): T {
  return useStore(statusStore, selector);
}

/** The profile whose vault is open, or null. */
export function unlockedProfile(status: AppStatus | null): ProfileSummary | null {
  if (!status?.unlockedProfileId) return null;
  return status.profiles.find((profile) => profile.id === status.unlockedProfileId) ?? null;
}

/** Whether the open vault synchronises with the account, which offers the account features. */
export function unlockedSyncEnabled(status: AppStatus | null): boolean {
  return unlockedProfile(status)?.syncEnabled ?? false;
}
