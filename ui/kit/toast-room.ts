// Toasts stand in room the page always keeps free for them, so nothing moves
// when one comes or goes and none lies over a control: a band at the window's
// bottom (--ts-toast-band in kit.css), as tall as one toast of three lines
// with its edges. The main column leaves it empty beside the sidebar (the
// whole page does on a screen without one), and every dialog leaves it clear
// over its backdrop. One toast shows at a time, as wide as --ts-toast-width,
// at the band's right end: the zone below, drawn by the toast area as an
// element of its own that no one sees, so its place is read as laid out.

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
