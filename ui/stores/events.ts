import { onEvent } from "../bridge/commands";
import type { Unlisten } from "../bridge/commands";
import type { SyncStatus, UpdateStatus } from "../api/types";
import { rolesStore } from "./roles";
import { sendsStore } from "./sends";
import { statusStore } from "./status";
import { syncNotices } from "./sync-notices";
import { vaultStore } from "./vault";

/** Empties everything of the open vault: on a lock and on sign-out. */
export function resetVaultSession(): void {
  vaultStore.getState().reset();
  sendsStore.getState().reset();
  rolesStore.getState().reset();
}

/** Empties what belongs to the old storage after a storage change. */
export function resetAfterStorageChange(): void {
  vaultStore.getState().reset();
  sendsStore.getState().reset();
}

/** What the unlocked layout loads when it is shown. */
export function loadUnlockedVault(syncEnabled: boolean): void {
  void vaultStore.getState().load();
  if (syncEnabled) loadAccountData();
}

/**
 * Asks for the listing the moment the page opens a vault, whichever way (the
 * recovery code, the wizard's last step): the command then runs while the
 * unlocked layout renders, and the layout's mount joins it rather than
 * waiting for its own. The unlock stores the listing before the status turns,
 * and both keep it. A page that starts on an open vault leaves it to the
 * layout. Returns the function that stops watching.
 */
export function listWhenUnlocked(): () => void {
  return statusStore.subscribe((state, previous) => {
    const opened = state.status?.unlockedProfileId;
    if (opened && previous.status && opened !== previous.status.unlockedProfileId) void vaultStore.getState().open();
  });
}

/** The Sends and the workspace roles, which only an account vault has. */
export function loadAccountData(): void {
  void sendsStore.getState().load();
  void rolesStore.getState().load();
}

/** The root's reactions, for the page's lifetime. */
export const rootReactions = {
  "sync-status": (sync: SyncStatus) => {
    statusStore.getState().setSync(sync);
    syncNotices.status(sync);
  },
  "vault-locked": () => {
    resetVaultSession();
    syncNotices.forget();
    statusStore.getState().markLocked();
  },
  "update-available": (update: UpdateStatus) => statusStore.getState().setUpdate(update),
};

export const SEARCH_BOX_ID = "vault-search";

/**
 * Puts the caret in the items search box at the next frame, once the view
 * that holds it is drawn, with the last search selected: what is typed next
 * replaces it.
 */
export function focusSearchBox(): void {
  requestAnimationFrame(() => {
    const box = document.getElementById(SEARCH_BOX_ID);
    box?.focus();
    if (box instanceof HTMLInputElement) box.select();
  });
}

/** The unlocked layout's reactions, while it is shown. */
export function shellReactions(syncEnabled: boolean) {
  const reactions: Record<string, (payload: never) => void> = {
    "sync-status": (sync: SyncStatus) => {
      if (sync?.state !== "ok") return;
      void vaultStore.getState().load();
      void rolesStore.getState().load();
      void sendsStore.getState().load();
    },
    "vault-changed": () => void vaultStore.getState().load(),
    "focus-search": () => {
      vaultStore.getState().setView("items");
      focusSearchBox();
    },
  };
  return syncEnabled ? { ...reactions, ...accountReactions } : reactions;
}

/** The reactions the unlocked layout holds only while the open vault synchronises with the account. */
export const accountReactions = {
  "sends-changed": () => void sendsStore.getState().load(),
};

/**
 * Subscribes each reaction to its event and returns the function that
 * removes them all. Removing waits for each registration to finish, so a
 * subscription that was still being registered is not left behind, and no
 * reaction runs after removal.
 */
export function subscribeReactions(reactions: Record<string, (payload: never) => void>): () => void {
  const removers = Object.entries(reactions).map(([event, react]) => subscribeOne(event, react));
  return () => removers.forEach((remove) => remove());
}

function subscribeOne(event: string, react: (payload: never) => void): () => void {
  let removed = false;
  let unlisten: Unlisten | null = null;
  const quietly = (u: Unlisten) => void u().catch(() => undefined);
  onEvent<never>(event, (payload) => {
    if (!removed) react(payload);
  }).then(
    (u) => (removed ? quietly(u) : (unlisten = u)),
    () => undefined,
  );
  return () => {
    if (removed) return;
    removed = true;
    if (unlisten) quietly(unlisten);
  };
}
