import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefCallback } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";
import { placeMenuClear } from "./place-menu";
import { toastZone } from "./toast-room";

export type MenuItem = {
  key: string;
  label: ReactNode;
  icon?: ReactNode;
  hint?: ReactNode;
  danger?: boolean;
  active?: boolean;
  onSelect: () => void;
};
export type MenuCustom = { key: string; render: ReactNode };
export type MenuEntry = "separator" | MenuItem | MenuCustom;

export type MenuTrigger = {
  open: boolean;
  toggle: () => void;
  /** Give this to the opener's element; the menu is placed against it. */
  ref: RefCallback<HTMLElement>;
  menuId: string;
};

export type DropdownMenuProps = {
  trigger: (t: MenuTrigger) => ReactNode;
  entries: MenuEntry[];
  label: string;
  placement?: "bottom" | "top";
  align?: "start" | "end";
};

const isItem = (e: MenuEntry): e is MenuItem => typeof e === "object" && "onSelect" in e;

export function DropdownMenu({ trigger, entries, label, placement = "bottom", align = "start" }: DropdownMenuProps) {
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState<{ top: number; left: number; maxHeight?: number } | null>(null);
  // State, not a ref: the opener's element reaches the menu through the render prop's callback ref.
  const [triggerElement, setTrigger] = useState<HTMLElement | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuId = useId();

  const items = () => Array.from(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);

  const close = useCallback(
    (returnFocus: boolean) => {
      setOpen(false);
      setPosition(null);
      if (returnFocus) triggerElement?.focus();
    },
    [triggerElement],
  );

  const place = useCallback(() => {
    const anchor = triggerElement;
    const menu = menuRef.current;
    if (!anchor || !menu) return;
    const a = anchor.getBoundingClientRect();
    const m = menu.getBoundingClientRect();
    // Clear of where a toast stands, held to the room above it when it must go there.
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    setPosition(placeMenuClear(a, { width: m.width, height: m.height }, viewport, toastZone(), placement, align));
  }, [triggerElement, placement, align]);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, place]);

  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => items()[0]?.focus());
    const onPress = (e: MouseEvent) => {
      const t = e.target as Node;
      if (menuRef.current?.contains(t) || triggerElement?.contains(t)) return;
      close(false);
    };
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    document.addEventListener("mousedown", onPress);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
      document.removeEventListener("mousedown", onPress);
    };
  }, [open, place, close, triggerElement]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    const list = items();
    const n = list.length;
    const i = list.indexOf(document.activeElement as HTMLElement);
    const focus = (k: number) => list[k]?.focus();
    switch (e.key) {
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        close(true);
        break;
      case "ArrowDown":
        e.preventDefault();
        if (n) focus((i + 1) % n);
        break;
      case "ArrowUp":
        e.preventDefault();
        if (n) focus((i - 1 + n) % n);
        break;
      case "Home":
        e.preventDefault();
        focus(0);
        break;
      case "End":
        e.preventDefault();
        focus(n - 1);
        break;
      case "Tab":
        close(false);
        break;
    }
  };

  return (
    <>
      {trigger({ open, toggle: () => (open ? close(false) : setOpen(true)), ref: setTrigger, menuId })}
      {open &&
        createPortal(
          <div
            ref={menuRef}
            id={menuId}
            role="menu"
            aria-label={label}
            className="ts-menu"
            onKeyDown={onKeyDown}
            style={position ? { top: position.top, left: position.left, maxHeight: position.maxHeight } : { top: 0, left: 0, visibility: "hidden" }}
          >
            {entries.map((entry, index) => {
              if (entry === "separator") return <div key={`sep-${index}`} role="separator" className="ts-menu-separator" />;
              if (!isItem(entry)) return <div key={entry.key}>{entry.render}</div>;
              return (
                <button
                  key={entry.key}
                  type="button"
                  role="menuitem"
                  tabIndex={-1}
                  className={cx("ts-menu-item", entry.danger && "ts-menu-item-danger", entry.active && "ts-menu-item-active")}
                  onClick={() => {
                    close(false);
                    entry.onSelect();
                  }}
                >
                  {entry.icon}
                  <span className="ts-menu-label">{entry.label}</span>
                  {entry.hint && <span className="ts-menu-hint">{entry.hint}</span>}
                </button>
              );
            })}
          </div>,
          document.body,
        )}
    </>
  );
}
