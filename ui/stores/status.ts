import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import type { AppStatus, ProfileSummary, SyncStatus, UpdateStatus } from "../api/types";
import { latestGate } from "./latest";
import { syncNotices } from "./sync-notices";

export interface StatusState {
  status: AppStatus | null;
  /** True only until the first status call has ended. */
  loading: boolean;
  error: string | null;
  /** The pending update: the last one received that said a version is available. */
  update: UpdateStatus | null;
  /**
   * Why the last install of `update` failed, when the lock before its
   * download reloaded the page: the refusal the page that asked never got.
   */
  updateFailure: string | null;
}

export interface StatusActions {
  refresh(): Promise<AppStatus | null>;
  setStatus(status: AppStatus): void;
  setSync(sync: SyncStatus): void;
  markLocked(): void;
  setUpdate(update: UpdateStatus | null): void;
  setUpdateFailure(reason: string | null): void;
  /**
   * "Sincronizar agora": runs a sync and keeps its status. The listing is
   * reloaded by the "sync-status" reaction (the native side sends it before
   * it answers), not here, so a press reloads it once. A refusal goes to
   * `onFailure`, by default one toast however often it repeats; the answer
   * is the sync's status, or null on a refusal.
   */
  syncNow(onFailure?: (reason: string) => void): Promise<SyncStatus | null>;
}

export type StatusStore = StatusState & StatusActions;

export const initialStatusState: StatusState = { status: null, loading: true, error: null, update: null, updateFailure: null };

export function createStatusStore() {
  // A status set by a command answer, or a lock, is newer than what a
  // refresh started before it can bring back.
  const gate = latestGate();
  // A refresh asked while one is on its way (the entry's own before the
  // first render, then the root's) shares it instead of making a second
  // call; one asked after a newer status was set makes its own.
  let changes = 0;
  // Counts the sync events, so a status answer built before one keeps it.
  let syncs = 0;
  let inFlight: { promise: Promise<AppStatus | null>; changes: number } | null = null;
  return createStore<StatusStore>()((set, get) => {
    async function callStatus(): Promise<AppStatus | null> {
      const fresh = gate.begin();
      const syncsBefore = syncs;
      try {
        const answered = await api.status();
        if (!fresh()) {
          set({ loading: false });
          return get().status;
        }
        // A sync that ended while the answer travelled (the first one after a
        // sign-in) is newer than the sync the answer was built with.
        const newerSync = syncs !== syncsBefore ? get().status?.sync : undefined;
        const status = newerSync ? { ...answered, sync: newerSync } : answered;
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
    }

    return {
      ...initialStatusState,
      refresh() {
        if (inFlight && inFlight.changes === changes) return inFlight.promise;
        const call = { promise: callStatus(), changes };
        inFlight = call;
        void call.promise.finally(() => {
          if (inFlight === call) inFlight = null;
        });
        return call.promise;
      },
      setStatus(status) {
        changes += 1;
        gate.invalidate();
        set({ status });
      },
      setSync(sync) {
        syncs += 1;
        const { status } = get();
        if (status) set({ status: { ...status, sync } });
      },
      markLocked() {
        const { status } = get();
        if (!status) return;
        changes += 1;
        gate.invalidate();
        set({ status: { ...status, unlockedProfileId: null } });
      },
      setUpdate(update) {
        set({ update: update?.available ? update : null });
      },
      setUpdateFailure(updateFailure) {
        set({ updateFailure });
      },
      async syncNow(onFailure = syncNotices.failed) {
        syncNotices.forget();
        try {
          const sync = await api.syncNow();
          get().setSync(sync);
          return sync;
        } catch (failure) {
          onFailure(errorMessage(failure));
          return null;
        }
      },
    };
  });
}

export const statusStore = createStatusStore();

export function useStatusStore<T>(selector: (state: StatusStore) => T): T {
  return useStore(statusStore, selector);
}

/**
 * The status, for the screens the root shows: it routes to none of them
 * before the first answer, and no later change clears it.
 */
export function useAppStatus(): AppStatus {
  const status = useStatusStore((s) => s.status);
  if (!status) throw new Error("status read before its first answer");
  return status;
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
