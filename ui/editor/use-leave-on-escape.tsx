import { useState, type KeyboardEvent, type ReactNode } from "react";
import { CloseQuestion } from "../kit";
import { openDialogCount } from "../kit/dialog-stack";
import { vaultStore } from "../stores/vault";
import { focusItemList } from "../vault/ItemList";

export type LeaveOnEscape = {
  /** For the editor's element: Escape pressed inside it. */
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
  /** The question asked before changes are dropped; render it beside the editor. */
  question: ReactNode;
};

/**
 * Escape leaves the editor, asking first while it holds changes not saved.
 * A dialog opened over the editor answers its own Escape. The focus goes
 * back to the list, where the user picked the item.
 */
export function useLeaveOnEscape(dirty: boolean): LeaveOnEscape {
  const [asking, setAsking] = useState(false);
  const leave = () => {
    setAsking(false);
    focusItemList();
    vaultStore.getState().edit(null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "Escape" || event.defaultPrevented || openDialogCount() > 0) return;
    if (!event.currentTarget.contains(event.target as Node)) return;
    event.preventDefault();
    if (dirty) setAsking(true);
    else leave();
  };
  const question = (
    <CloseQuestion open={asking} text="As alterações deste item ainda não foram salvas." onBack={() => setAsking(false)} onCloseAnyway={leave} />
  );
  return { onKeyDown, question };
}
