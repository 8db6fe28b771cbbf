import { useCallback, useLayoutEffect, useRef, type FocusEvent, type KeyboardEvent } from "react";

const itemSelector = "button:not([disabled])";

function groupItems(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(itemSelector)).filter((el) => !el.closest("[hidden],[inert]"));
}

/**
 * The position the arrow keys lead to, or null for a key the group leaves
 * alone. Up and Down (Left and Right in a row) wrap around.
 */
export function rovingTarget(key: string, index: number, count: number, orientation: "vertical" | "horizontal" = "vertical"): number | null {
  if (count === 0) return null;
  const [next, previous] = orientation === "vertical" ? ["ArrowDown", "ArrowUp"] : ["ArrowRight", "ArrowLeft"];
  switch (key) {
    case next:
      return (index + 1) % count;
    case previous:
      return index <= 0 ? count - 1 : index - 1;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export type RovingFocus<T extends HTMLElement> = {
  /** Give this to the group's element. */
  setGroup: (element: T | null) => void;
  onKeyDown: (event: KeyboardEvent<T>) => void;
  onFocus: (event: FocusEvent<T>) => void;
};

/**
 * Makes the buttons inside one element a single Tab stop: Up and Down move
 * between them, Home and End go to the first and last, and Enter or Space
 * press the focused one as any button; a button that cannot take the focus
 * (hidden by the style sheet) is passed over. The stop is the button focused last,
 * else the current one (aria-current), else the first, so Tab comes back to
 * where the user was. Keys from a portal rendered by a child (a menu, a
 * dialog) are not the group's and pass through.
 */
export function useRovingFocus<T extends HTMLElement>(): RovingFocus<T> {
  // A ref, not state: the element's arrival must not render the group's owner a second time.
  const container = useRef<T | null>(null);
  const last = useRef<HTMLElement | null>(null);

  const settle = useCallback((group: HTMLElement) => {
    const items = groupItems(group);
    const stop =
      (last.current && items.includes(last.current) ? last.current : null) ??
      items.find((el) => (el.getAttribute("aria-current") ?? "false") !== "false") ??
      items[0];
    for (const item of items) item.tabIndex = item === stop ? 0 : -1;
  }, []);

  // Every render may bring new buttons (a conflicts entry, the collapsed form).
  useLayoutEffect(() => {
    if (container.current) settle(container.current);
  });
  const setGroup = useCallback((element: T | null) => {
    container.current = element;
  }, []);

  const onFocus = useCallback(
    (event: FocusEvent<T>) => {
      const target = event.target as HTMLElement;
      if (!event.currentTarget.contains(target) || !target.matches(itemSelector)) return;
      last.current = target;
      settle(event.currentTarget);
    },
    [settle],
  );

  const onKeyDown = useCallback((event: KeyboardEvent<T>) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    const items = groupItems(event.currentTarget);
    const index = items.indexOf(event.target as HTMLElement);
    if (index < 0) return;
    const next = rovingTarget(event.key, index, items.length);
    if (next === null) return;
    event.preventDefault();
    // A button the style sheet hides (a tree row's actions while the row is
    // not in use) does not take the focus: the key goes on to the next one
    // that does, in its own direction.
    const step = event.key === "ArrowUp" || event.key === "End" ? -1 : 1;
    for (let tried = 0, at = next; tried < items.length; tried += 1, at = (at + step + items.length) % items.length) {
      items[at]!.focus();
      if (document.activeElement === items[at]) return;
    }
  }, []);

  return { setGroup, onKeyDown, onFocus };
}
