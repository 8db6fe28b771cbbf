import { useEffect } from "react";
import { listWhenUnlocked, rootReactions, subscribeReactions } from "../stores/events";
import { takeKeptNotices } from "../stores/kept-notices";

/** The root's subscriptions, held while the root is shown (the page's lifetime). */
export function useRootEvents(): void {
  useEffect(() => subscribeReactions(rootReactions), []);
  useEffect(() => listWhenUnlocked(), []);
  useEffect(() => takeKeptNotices(), []);
}
