// Toasts float over the page at the window's bottom right, and the page keeps
// no room for them: a toast is placed, when it comes, where it covers no
// control of the page, the lowest such place along the window's right edge;
// where the page leaves none, where it covers no action row and none the user
// is using (the focused control and its row, the control under the pointer).
// It gives way the same way when the focus comes to a control under it. So
// nothing moves when a toast comes or goes, and none lies over what the user
// is pressing or typing into. One toast shows at a time; the room it takes
// with its edges is read from an unseen element sized by the style sheet
// (--ts-toast-width, --ts-toast-room in kit.css), and while it shows another
// unseen element marks where it stands, so menus keep clear of it.

import type { Rect } from "./place-menu";

/** The space between two toasts of the stack. */
export const toastGap = 10;
/** The space between the toasts and the window's edges, and above the stack: each toast's × stands out of its corner. */
export const toastEdge = 14;

/** The class of the element that marks where the shown toast stands. */
export const toastZoneClass = "ts-toast-zone";
/** The class of the unseen element that holds the room one toast takes, with its edges. */
export const toastRoomClass = "ts-toast-room";

/** Where the shown toast stands with its edges, in the window (null when none shows). */
export function toastZone(): Rect | null {
  const zone = document.querySelector(`.${toastZoneClass}`);
  if (!zone) return null;
  const { top, bottom, left, right } = zone.getBoundingClientRect();
  return { top, bottom, left, right };
}

const meets = (a: Rect, b: Rect) => a.top < b.bottom && a.bottom > b.top && a.left < b.right && a.right > b.left;

/** The box a toast's room of `size` takes at the window's right edge, its foot `foot` above the window's bottom. */
export function roomAt(size: { width: number; height: number }, view: { width: number; height: number }, foot: number): Rect {
  return { right: view.width, left: view.width - size.width, bottom: view.height - foot, top: view.height - foot - size.height };
}

/**
 * The lowest foot (the distance from the window's bottom) at which a room of
 * `size` at the window's right edge meets none of `obstacles`, or null when
 * every place up to the window's top meets one.
 */
export function lowestClearFoot(size: { width: number; height: number }, view: { width: number; height: number }, obstacles: Rect[]): number | null {
  let foot = 0;
  for (;;) {
    const room = roomAt(size, view, foot);
    if (room.top < 0) return null;
    const hit = obstacles.filter((o) => meets(o, room));
    if (hit.length === 0) return foot;
    // Just above the highest-reaching one met; each step goes up, so the search ends.
    foot = view.height - Math.min(...hit.map((o) => o.top));
  }
}

/** What counts as a control a toast must not cover. */
const controlSelector =
  "button, input, select, textarea, a[href], [role=button], [role=switch], [role=tab], [role=option], [role=checkbox], [role=radio], [role=menuitem]";
/** Where the toasts themselves are drawn. */
const toasterClass = "ts-toaster";

/** The part of `el` the user sees: its box cut by every scroller or clip around it and by the window; null when none. */
function seenPart(el: Element): Rect | null {
  if (el.getClientRects().length === 0 || getComputedStyle(el).visibility === "hidden") return null;
  let { top, bottom, left, right } = el.getBoundingClientRect();
  for (let up = el.parentElement; up; up = up.parentElement) {
    const style = getComputedStyle(up);
    if (!/(auto|scroll|hidden|clip)/.test(style.overflowX + style.overflowY)) continue;
    const box = up.getBoundingClientRect();
    top = Math.max(top, box.top);
    bottom = Math.min(bottom, box.bottom);
    left = Math.max(left, box.left);
    right = Math.min(right, box.right);
  }
  top = Math.max(top, 0);
  left = Math.max(left, 0);
  bottom = Math.min(bottom, window.innerHeight);
  right = Math.min(right, window.innerWidth);
  return bottom > top && right > left ? { top, bottom, left, right } : null;
}

// A control disabled for now counts too: a button waiting on its command is pressed again once it answers.
const usable = (el: Element) => !el.closest(`.${toasterClass}`);

/** The seen parts of the page's usable controls that reach the window's right `width` pixels. */
function controlsNear(width: number): Rect[] {
  const from = window.innerWidth - width;
  const found: Rect[] = [];
  for (const el of document.querySelectorAll(controlSelector)) {
    if (el.getBoundingClientRect().right <= from || !usable(el)) continue;
    const seen = seenPart(el);
    if (seen && seen.right > from) found.push(seen);
  }
  return found;
}

let pointer: { x: number; y: number } | null = null;
/** Follows the pointer, so a toast knows which control lies under it. */
export function notePointer(event: PointerEvent): void {
  pointer = { x: event.clientX, y: event.clientY };
}
/** The pointer left the window. */
export function forgetPointer(): void {
  pointer = null;
}

/** The controls the user is using: the focused one with its action row, and the one under the pointer. */
function controlsInUse(): Rect[] {
  const used: Element[] = [];
  const focused = document.activeElement;
  if (focused && focused !== document.body && usable(focused)) {
    used.push(focused);
    // Its action row, or the whole open menu it is an item of.
    const around = focused.closest(".ts-form-actions, .ts-dialog-footer, [role=menu], [role=listbox]");
    if (around) used.push(around);
  }
  if (pointer) {
    const under = document.elementsFromPoint(pointer.x, pointer.y).find((el) => !el.closest(`.${toasterClass}`));
    const control = under?.closest(controlSelector);
    if (control && usable(control)) used.push(control);
  }
  return used.map(seenPart).filter((r): r is Rect => r !== null);
}

/** The room one toast takes with its edges, as the style sheet sizes it. */
function roomSize(): { width: number; height: number } | null {
  const room = document.querySelector(`.${toastRoomClass}`);
  if (!room) return null;
  const { width, height } = room.getBoundingClientRect();
  return { width, height };
}

const viewNow = () => ({ width: window.innerWidth, height: window.innerHeight });

/** Where a toast coming now stands: its foot above the window's bottom (0 at the corner). */
export function placeToast(): number {
  const size = roomSize();
  if (!size) return 0;
  const view = viewNow();
  const used = controlsInUse();
  // Where the page leaves no clear place, the action rows stay clear too: they hold what is pressed next.
  const rows = [...document.querySelectorAll(".ts-form-actions, .ts-dialog-footer")].map(seenPart).filter((r): r is Rect => r !== null);
  return (
    lowestClearFoot(size, view, [...controlsNear(size.width), ...used]) ??
    lowestClearFoot(size, view, [...used, ...rows]) ??
    lowestClearFoot(size, view, used) ??
    0
  );
}

/** The foot a toast standing at `foot` moves to so as to give way to the controls in use; `foot` itself when it covers none. */
export function giveWay(foot: number): number {
  const size = roomSize();
  if (!size) return foot;
  const room = roomAt(size, viewNow(), foot);
  if (!controlsInUse().some((r) => meets(r, room))) return foot;
  return placeToast();
}

/** The foot a toast standing at `foot` moves to once the page under it has changed: it stays unless it now covers a control. */
export function keepClear(foot: number): number {
  const size = roomSize();
  if (!size) return foot;
  const room = roomAt(size, viewNow(), foot);
  const covered = [...controlsNear(size.width), ...controlsInUse()].some((r) => meets(r, room));
  return covered ? placeToast() : foot;
}
