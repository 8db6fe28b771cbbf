import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { Notice } from "./containers";

/** The nearest ancestor of `element` that scrolls vertically, if any. */
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let up = element.parentElement; up; up = up.parentElement) {
    const { overflowY } = getComputedStyle(up);
    if (overflowY === "auto" || overflowY === "scroll") return up;
  }
  return null;
}

/**
 * A form's refusal shown in place: announced as it appears, and scrolled into
 * view, since the notice often sits below the fields the user just left and a
 * press that answers with nothing visible reads as a press that did nothing.
 * `steady`: a control below the notice that the refusal names (a checkbox to
 * untick); the page scrolls by the notice's room as it appears, so that
 * control stays under the pointer and what is above it gives way instead.
 */
export function FormError({ error, className, steady }: { error: string | null; className?: string; steady?: RefObject<HTMLElement | null> }) {
  const ref = useRef<HTMLDivElement>(null);
  // Whether the notice came into view with the steady control kept in place.
  const kept = useRef(false);
  useLayoutEffect(() => {
    kept.current = false;
    const notice = ref.current;
    const control = steady?.current;
    const scroller = notice && scrollerOf(notice);
    if (!error || !notice || !control || !scroller) return;
    // Where the control would be without the notice, and where it is with it.
    notice.style.display = "none";
    const before = control.getBoundingClientRect().top;
    notice.style.display = "";
    scroller.scrollTop += control.getBoundingClientRect().top - before;
    const shown = notice.getBoundingClientRect();
    const room = scroller.getBoundingClientRect();
    kept.current = shown.top >= room.top && shown.bottom <= room.bottom;
  }, [error, steady]);
  useEffect(() => {
    if (error && !kept.current) ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [error]);
  if (!error) return null;
  return (
    <Notice ref={ref} tone="danger" role="alert" className={className}>
      {error}
    </Notice>
  );
}
