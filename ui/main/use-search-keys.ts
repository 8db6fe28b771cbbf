import { useEffect } from "react";
import { openDialogCount } from "../kit/dialog-stack";
import { focusSearchBox } from "../stores/events";
import { vaultStore } from "../stores/vault";

const isFindKey = (event: KeyboardEvent) => event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey && event.key.toLowerCase() === "f";

/**
 * The unlocked window's way to the search: the caret lands there when the
 * vault opens, and Ctrl+F brings it back from anywhere in the frame. An open
 * dialog keeps the key (it holds the focus until it closes); an open editor
 * stays open, with what was typed in it.
 */
export function useSearchKeys(): void {
  useEffect(() => {
    focusSearchBox();
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isFindKey(event) || openDialogCount() > 0) return;
      event.preventDefault();
      const store = vaultStore.getState();
      if (store.view !== "items") store.setView("items");
      focusSearchBox();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);
}
