import { hideTooltip } from "./tooltip";

// The open dialogs, bottom to top. One key listener serves them all so that
// Escape closes only the topmost dialog and Tab stays inside it.

type Entry = { order: number; panel: () => HTMLElement | null; onEscape: () => void };

const stack: Entry[] = [];
let nextOrder = 1;

/** A number that orders dialogs by when they were opened (taken while rendering, parents first). */
export function takeDialogOrder(): number {
  return nextOrder++;
}

const focusableSelector = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]",
  "[contenteditable='true']",
].join(",");

export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(focusableSelector)).filter((el) => el.tabIndex >= 0 && !el.closest("[hidden],[inert]"));
}

function trapTab(panel: HTMLElement, event: KeyboardEvent) {
  const items = tabbables(panel);
  const active = document.activeElement as HTMLElement | null;
  if (items.length === 0) {
    event.preventDefault();
    panel.focus();
    return;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const inside = active !== null && panel.contains(active);
  if (event.shiftKey) {
    if (!inside || active === first || active === panel) {
      event.preventDefault();
      last.focus();
    }
  } else if (!inside || active === last) {
    event.preventDefault();
    first.focus();
  }
}

function onKeyDown(event: KeyboardEvent) {
  const top = stack[stack.length - 1];
  if (!top) return;
  if (event.key === "Escape") {
    // A menu or a field that handled Escape itself has claimed the key.
    if (event.defaultPrevented) return;
    event.preventDefault();
    top.onEscape();
  } else if (event.key === "Tab") {
    const panel = top.panel();
    if (panel) trapTab(panel, event);
  }
}

/** Puts a dialog on the stack; the returned function takes it off. */
export function pushDialog(entry: Entry): () => void {
  // A tooltip of the button that opened the dialog would sit over it.
  hideTooltip();
  stack.push(entry);
  stack.sort((a, b) => a.order - b.order);
  if (stack.length === 1) document.addEventListener("keydown", onKeyDown);
  return () => {
    const i = stack.indexOf(entry);
    if (i >= 0) stack.splice(i, 1);
    if (stack.length === 0) document.removeEventListener("keydown", onKeyDown);
  };
}

export function openDialogCount(): number {
  return stack.length;
}
