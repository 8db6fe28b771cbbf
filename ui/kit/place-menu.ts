export type Rect = { top: number; bottom: number; left: number; right: number };

const margin = 8;

/** Where an open menu goes: below (or above) its anchor, kept 8 px inside the window. */
export function placeMenu(
  anchor: Rect,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
  placement: "bottom" | "top" = "bottom",
  align: "start" | "end" = "start",
): { top: number; left: number } {
  const { width: w, height: h } = menu;
  const below = anchor.bottom + margin;
  const above = anchor.top - margin - h;
  const fitsBelow = below + h <= viewport.height - margin;
  const fitsAbove = above >= margin;
  let top: number;
  if (placement === "top") top = !fitsAbove && fitsBelow ? below : above;
  else top = !fitsBelow && fitsAbove ? above : below;
  top = Math.max(margin, Math.min(top, viewport.height - h - margin));
  let left = align === "end" ? anchor.right - w : anchor.left;
  left = Math.max(margin, Math.min(left, viewport.width - w - margin));
  return { top, left };
}

const meets = (a: Rect, b: Rect) => a.top < b.bottom && a.bottom > b.top && a.left < b.right && a.right > b.left;

/**
 * As placeMenu, and clear of `keepOff` (where a toast stands): a menu that
 * would reach it goes where the window above it leaves room, and is held to
 * that room's height (`maxHeight`). Only a menu
 * that would meet the zone gives up the room below it; one beside it (from
 * the sidebar) keeps the whole window.
 */
export function placeMenuClear(
  anchor: Rect,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
  keepOff: Rect | null,
  placement: "bottom" | "top" = "bottom",
  align: "start" | "end" = "start",
): { top: number; left: number; maxHeight?: number } {
  const placed = placeMenu(anchor, menu, viewport, placement, align);
  const box = { top: placed.top, bottom: placed.top + menu.height, left: placed.left, right: placed.left + menu.width };
  if (!keepOff || !meets(box, keepOff)) return placed;
  // Above the zone, 8 px clear of it and of the window's top: a taller menu scrolls there.
  const room = Math.max(0, keepOff.top - 2 * margin);
  const height = Math.min(menu.height, room);
  return {
    ...placeMenu(anchor, { width: menu.width, height }, { width: viewport.width, height: Math.max(0, keepOff.top) }, placement, align),
    maxHeight: room,
  };
}
