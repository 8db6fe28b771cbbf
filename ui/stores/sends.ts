import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";
import { failureOf, type Failure } from "../api/errors";
import type { SendView } from "../api/types";
import { latestGate } from "./latest";

/** A new access code waiting to be shown once. */
export interface RevealedCode {
  sendId: string;
  name: string;
  code: string;
}

/** A Send as the store keeps it: never with its access code. */
export type StoredSend = Omit<SendView, "accessCode">;

export interface SendsState {
  sends: StoredSend[];
  sendDisabled: boolean;
  fileDisabled: boolean;
  loaded: boolean;
  loading: boolean;
  error: Failure | null;
  selectedId: string | null;
  editing: "new" | string | null;
  revealed: RevealedCode | null;
}

export interface SendsActions {
  /** Reloads the Sends unless a load is running; never rejects. */
  load(): Promise<void>;
  select(id: string | null): void;
  edit(target: "new" | string | null): void;
  upsert(send: SendView): void;
  remove(id: string): void;
  reveal(revealed: RevealedCode): void;
  dismissReveal(): void;
  reset(): void;
}

export type SendsStore = SendsState & SendsActions;

export const initialSendsState: SendsState = {
  sends: [],
  sendDisabled: false,
  fileDisabled: false,
  loaded: false,
  loading: false,
  error: null,
  selectedId: null,
  editing: null,
  revealed: null,
};

function withoutCode(send: SendView): StoredSend {
  const { accessCode: _code, ...rest } = send;
  return rest;
}

export function createSendsStore() {
  // After a reset the running load is stale: its Sends belong to the vault
  // that was closed, and the reset already allowed a new load to start.
  const gate = latestGate();
  // An upsert or a remove is newer than what a running load will answer: its
  // list would bring back a just-deleted Send or drop a just-created one.
  let changes = 0;
  return createStore<SendsStore>()((set, get) => ({
    ...initialSendsState,
    async load() {
      if (get().loading) return;
      const fresh = gate.begin();
      const changesAtStart = changes;
      set({ loading: true });
      try {
        const answer = await api.sendsList();
        if (!fresh()) return;
        if (changes !== changesAtStart) {
          set({ loaded: true, loading: false });
          return;
        }
        const sends = (answer?.sends ?? []).map(withoutCode);
        const { selectedId } = get();
        set({
          sends,
          sendDisabled: answer?.sendDisabled ?? false,
          fileDisabled: answer?.fileDisabled ?? false,
          loaded: true,
          loading: false,
          error: null,
          selectedId: sends.some((send) => send.id === selectedId) ? selectedId : null,
        });
      } catch (failure) {
        if (!fresh()) return;
        set({ loaded: true, loading: false, error: failureOf(failure) });
      }
    },
    select(selectedId) {
      set({ selectedId, editing: null });
    },
    edit(editing) {
      set({ editing });
    },
    upsert(send) {
      changes += 1;
      const stored = withoutCode(send);
      const code = send.accessCode;
      set((state) => ({
        sends: [stored, ...state.sends.filter((s) => s.id !== send.id)],
        selectedId: send.id,
        editing: null,
        revealed: code ? { sendId: send.id, name: send.name, code } : state.revealed,
      }));
    },
    remove(id) {
      changes += 1;
      set((state) => ({
        sends: state.sends.filter((s) => s.id !== id),
        selectedId: null,
        editing: null,
        revealed: state.revealed?.sendId === id ? null : state.revealed,
      }));
    },
    reveal(revealed) {
      set({ revealed });
    },
    dismissReveal() {
      set({ revealed: null });
    },
    reset() {
      gate.invalidate();
      set({ ...initialSendsState });
    },
  }));
}

export const sendsStore = createSendsStore();

export function useSendsStore<T>(selector: (state: SendsStore) => T): T {
  return useStore(sendsStore, selector);
}
