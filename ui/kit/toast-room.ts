// While toasts show, the part of the page they stand over gives up a strip at
// its bottom for them (--ts-toast-room): the main column beside the sidebar,
// or the whole page on a screen without one. The sidebar never gives room, as
// no toast reaches over it; dialogs give none either and never move: they
// always leave a band at the window's bottom free (--ts-toast-band in
// kit.css), where toasts stand over the backdrop. The strip is as tall as the
// toasts shown, spread out, and goes once the last toast has left.

/** The space between two toasts of the stack. */
export const toastGap = 10;
/** The space between the toasts and the window's edges, and above the stack: each toast's × stands out of its corner. */
export const toastEdge = 14;

/**
 * The strip's height for the toasts shown, given their heights (none: no
 * strip). They are always spread out, each whole, so a pointer resting on
 * them changes nothing.
 */
export function toastRoom(heights: readonly number[]): number {
  if (heights.length === 0) return 0;
  const stack = heights.reduce((sum, h) => sum + h, 0);
  return Math.ceil(stack + toastGap * (heights.length - 1) + 2 * toastEdge);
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

export interface ToastRoom {
  /** Measures again: a toast came, went or changed. */
  update(): void;
  /** Stops and gives the strip back. */
  stop(): void;
}

/**
 * Keeps --ts-toast-room on the root element in step with the toasts that
 * `shown` answers (the elements of the toasts showing now, drawn inside
 * `area`); their heights are watched as a text can change in place.
 */
export function keepToastRoom(area: HTMLElement, shown: () => HTMLElement[]): ToastRoom {
  const root = document.documentElement;
  let room = -1;
  let watched: HTMLElement[] = [];
  // A toast's height is known only once it is laid out.
  const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => measure());
  const measure = () => {
    const toasts = shown();
    if (toasts.length !== watched.length || toasts.some((t, i) => t !== watched[i])) {
      sizes?.disconnect();
      for (const toast of toasts) sizes?.observe(toast);
      watched = toasts;
    }
    // Layout heights, not the boxes: a toast sliding in is moved by a transform.
    const next = toastRoom(toasts.map((t) => t.offsetHeight));
    if (next === room) return;
    room = next;
    root.style.setProperty(roomProperty, `${room}px`);
  };
  // The library draws a toast a moment after it is asked for.
  const changes = new MutationObserver(measure);
  changes.observe(area, { childList: true, subtree: true });
  measure();
  return {
    update: measure,
    stop: () => {
      changes.disconnect();
      sizes?.disconnect();
      root.style.removeProperty(roomProperty);
    },
  };
}
