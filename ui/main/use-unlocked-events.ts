import { useEffect } from "react";
import { accountReactions, loadAccountData, shellReactions, subscribeReactions } from "../stores/events";
import { vaultStore } from "../stores/vault";

/**
 * What the unlocked layout does while it is shown: loads the vault (or joins
 * the load the unlock started) and holds its subscriptions; for an account
 * vault also loads the Sends and roles and listens for Sends changes, again
 * whenever that flag changes.
 */
export function useUnlockedLayoutEvents(syncEnabled: boolean): void {
  useEffect(() => {
    void vaultStore.getState().open();
    return subscribeReactions(shellReactions(false));
  }, []);
  useEffect(() => {
    if (!syncEnabled) return undefined;
    loadAccountData();
    return subscribeReactions(accountReactions);
  }, [syncEnabled]);
}
