// Toasts stand in room the page always keeps free for them, so nothing moves
// when one comes or goes and none lies over a control: a band at the window's
// foot (--ts-toast-band in kit.css), tall enough for one toast of three lines
// and its edges. The main column leaves it empty beside the sidebar (the whole
// page does on a screen without one), and every dialog leaves it clear over
// its backdrop. One toast shows at a time, --ts-toast-width wide, at the
// band's right end; the toast area marks that zone with an unseen element of
// its own, so its place is read from the layout rather than worked out here.

import type { Rect } from "./place-menu";

/** The space between two toasts of the stack. */
export const toastGap = 10;
/** The space between the toasts and the window's edges, and above the stack: each toast's × stands out of its corner. */
export const toastEdge = 14;

/** The class of the element that marks where toasts stand. */
export const toastZoneClass = "ts-toast-zone";

/** Where toasts stand, in the window (null when the page shows none). */
export function toastZone(): Rect | null {
  const zone = document.querySelector(`.${toastZoneClass}`);
  if (!zone) return null;
  const { top, bottom, left, right } = zone.getBoundingClientRect();
  return { top, bottom, left, right };
}
