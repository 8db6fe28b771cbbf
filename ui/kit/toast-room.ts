// While toasts show, the page gives up a strip at the bottom of the window
// for them (--ts-toast-room, read by the app's frame, the dialogs' backdrop
// and the menus), so a toast lies over no control of any screen, however many
// lines it runs to. The strip is as tall as the toasts' stack and goes once
// the last toast has left; nothing the page shows moves but its bottom edge.

/** The space between two toasts of the stack. */
export const toastGap = 10;
/** The space between the toasts and the window's edges, and above the stack: each toast's × stands out of its corner. */
export const toastEdge = 14;

/**
 * The strip's height for the toasts drawn (none: no strip). Stacked, the
 * older toasts peek one gap each above the newest and take its height;
 * spread out (while the pointer is on them), each shows whole.
 */
export function toastRoom(toasts: readonly HTMLElement[]): number {
  if (toasts.length === 0) return 0;
  const spread = toasts.some((t) => t.dataset.expanded === "true");
  const front = toasts.find((t) => t.dataset.front === "true") ?? toasts[0]!;
  // Layout heights, not the boxes: a toast sliding in or out is moved by a transform.
  const stack = spread ? toasts.reduce((sum, t) => sum + t.offsetHeight, 0) : front.offsetHeight;
  return Math.ceil(stack + toastGap * (toasts.length - 1) + 2 * toastEdge);
}

const roomProperty = "--ts-toast-room";

/** The strip's height now (0 while no toast shows). */
function toastRoomNow(): number {
  return parseFloat(document.documentElement.style.getPropertyValue(roomProperty)) || 0;
}

/** The window less the strip: where a menu may lie without a toast over its items. */
export function pageViewport(): { width: number; height: number } {
  return { width: window.innerWidth, height: Math.max(0, window.innerHeight - toastRoomNow()) };
}

/** Calls `listener` each time the strip grows or shrinks; the returned function stops. */
export function watchToastRoom(listener: () => void): () => void {
  let room = toastRoomNow();
  const changes = new MutationObserver(() => {
    const next = toastRoomNow();
    if (next === room) return;
    room = next;
    listener();
  });
  changes.observe(document.documentElement, { attributes: true, attributeFilter: ["style"] });
  return () => changes.disconnect();
}

/**
 * Keeps --ts-toast-room on the root element in step with the toasts drawn
 * inside `area`; the returned function stops and gives the strip back.
 */
export function keepToastRoom(area: HTMLElement): () => void {
  const root = document.documentElement;
  let room = -1;
  const update = () => {
    // Those waiting their turn are drawn, but unseen.
    const next = toastRoom([...area.querySelectorAll<HTMLElement>("[data-sonner-toast]:not([data-visible='false'])")]);
    if (next === room) return;
    room = next;
    root.style.setProperty(roomProperty, `${room}px`);
  };
  // A toast's height is known only once it is laid out, and a text can change in place.
  const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
  const changes = new MutationObserver(() => {
    sizes?.disconnect();
    for (const toast of area.querySelectorAll("[data-sonner-toast]")) sizes?.observe(toast);
    update();
  });
  // Spread out or stacked again as the pointer comes and goes.
  changes.observe(area, { childList: true, subtree: true, attributes: true, attributeFilter: ["data-expanded", "data-front", "data-visible"] });
  update();
  return () => {
    changes.disconnect();
    sizes?.disconnect();
    root.style.removeProperty(roomProperty);
  };
}
