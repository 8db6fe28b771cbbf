// A focused control stays clear of what stands over its scroller: the sticky
// action row at the bottom of a pane or dialog. The scrollers' scroll-padding
// does this for the usual one-line row; this covers a row that wraps, and web
// views that scroll a focused control only until it touches the edge.

// The room left between the control and the row, so its focus ring shows too.
const MARGIN = 8;

function scrollerOf(el: Element): HTMLElement | null {
  for (let up = el.parentElement; up; up = up.parentElement) {
    const { overflowY } = getComputedStyle(up);
    if ((overflowY === "auto" || overflowY === "scroll") && up.scrollHeight > up.clientHeight) return up;
  }
  return null;
}

/** How far `scroller` must scroll down (positive) or up (negative) for `el` to show clear of its edges and sticky rows. */
export function clearingScroll(el: Element, scroller: HTMLElement): number {
  const box = el.getBoundingClientRect();
  const view = scroller.getBoundingClientRect();
  let bottom = view.bottom;
  for (const row of scroller.querySelectorAll(".ts-form-actions")) {
    if (row.contains(el)) continue;
    const r = row.getBoundingClientRect();
    // Only a row lying over the control's line counts; one further down is in the flow below it.
    if (r.height > 0 && r.top < bottom && r.bottom > box.top && r.top > box.top) bottom = Math.min(bottom, r.top);
  }
  if (box.bottom + MARGIN > bottom) return Math.min(box.bottom + MARGIN - bottom, box.top - MARGIN - view.top);
  if (box.top - MARGIN < view.top) return box.top - MARGIN - view.top;
  return 0;
}

// How long after a focus the web view may still scroll the control into view
// on its own: WebKitGTK does it some frames after the focus event, and only
// until the control touches the scroller's edge, under the sticky row.
const OWN_SCROLL_MS = 600;

function keepClear(el: Element, scroller: HTMLElement): void {
  if (document.activeElement !== el) return;
  const by = clearingScroll(el, scroller);
  if (by !== 0) scroller.scrollTop += by;
}

function onFocusIn(event: FocusEvent) {
  const el = event.target;
  if (!(el instanceof Element)) return;
  const scroller = scrollerOf(el);
  if (!scroller) return;
  // After the web view's own scroll into view, which comes with the focus or
  // later: each scroll of the scroller in the moments after the focus is
  // answered once it is drawn, so the first focus clears the row as a second does.
  // The user's own scrolling (wheel, touch, the scroll bar) ends it at once:
  // the view goes where the user takes it, not back to the field.
  let frame = 0;
  const answer = () => {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => keepClear(el, scroller));
  };
  answer();
  const userScrolls = ["wheel", "touchstart", "pointerdown"] as const;
  const stop = () => {
    cancelAnimationFrame(frame);
    scroller.removeEventListener("scroll", answer);
    for (const type of userScrolls) scroller.removeEventListener(type, userScroll);
    el.removeEventListener("focusout", stop);
  };
  const userScroll = (event: Event) => {
    // A press on the field itself is no scroll of the view.
    if (event.type === "pointerdown" && el.contains(event.target as Node)) return;
    stop();
  };
  scroller.addEventListener("scroll", answer, { passive: true });
  for (const type of userScrolls) scroller.addEventListener(type, userScroll, { passive: true });
  el.addEventListener("focusout", stop);
  setTimeout(stop, OWN_SCROLL_MS);
}

/** Starts keeping focused controls clear; the returned function stops it. */
export function installFocusClear(): () => void {
  document.addEventListener("focusin", onFocusIn);
  return () => document.removeEventListener("focusin", onFocusIn);
}
