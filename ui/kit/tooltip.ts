import { placeMenu, type Rect } from "./place-menu";

// The page draws the tooltips of `title` attributes itself. The web view's own
// tooltips are cut off at the window's edge, stay up over a dialog opened from
// their button, and outlive a button that went away (the lock button on the
// unlock screen). Here a tooltip is placed inside the window, hidden by any
// press or key, by a dialog opening and by its element leaving the page.

export const TOOLTIP_DELAY_MS = 500;
const TIP_ID = "ts-tooltip";

/** Below its element, centred on it (above when there is no room), kept 8 px inside the window. */
export function placeTooltip(
  anchor: Rect,
  tip: { width: number; height: number },
  viewport: { width: number; height: number },
): { top: number; left: number } {
  const centre = (anchor.left + anchor.right) / 2;
  // Named members, not a spread: a DOMRect keeps its sides on its prototype.
  const centred = { top: anchor.top, bottom: anchor.bottom, right: anchor.right, left: centre - tip.width / 2 };
  return placeMenu(centred, tip, viewport, "bottom", "start");
}

interface Shown {
  anchor: HTMLElement;
  text: string;
  /** Set while the title stood in for the element's name, so the name stays while the title is away. */
  labelled: boolean;
  timer: ReturnType<typeof setTimeout> | null;
  /** Pressed: the tip stays hidden until the pointer leaves the element. */
  pressed: boolean;
}

let current: Shown | null = null;
let tipElement: HTMLElement | null = null;
let observer: MutationObserver | null = null;

function tip(): HTMLElement {
  if (!tipElement || !tipElement.isConnected) {
    tipElement = document.createElement("div");
    tipElement.id = TIP_ID;
    tipElement.className = "ts-tooltip";
    tipElement.setAttribute("role", "tooltip");
    tipElement.hidden = true;
    document.body.appendChild(tipElement);
  }
  return tipElement;
}

function hideTip() {
  if (current?.timer) clearTimeout(current.timer);
  if (current) current.timer = null;
  if (tipElement) tipElement.hidden = true;
  current?.anchor.removeAttribute("aria-describedby");
}

/** Gives the element its title back and forgets it. */
function release() {
  if (!current) return;
  hideTip();
  const { anchor, text, labelled } = current;
  // React may have written a new title meanwhile; that one stands.
  if (!anchor.hasAttribute("title")) anchor.setAttribute("title", text);
  if (labelled) anchor.removeAttribute("aria-label");
  current = null;
  observer?.disconnect();
}

/** Hides the tooltip now (a dialog opened, the vault locked); it comes back only on a new hover. */
export function hideTooltip(): void {
  if (current) {
    hideTip();
    current.pressed = true;
  }
}

function show() {
  if (!current || current.pressed || !current.anchor.isConnected) return;
  const element = tip();
  element.textContent = current.text;
  element.hidden = false;
  const box = element.getBoundingClientRect();
  const { top, left } = placeTooltip(
    current.anchor.getBoundingClientRect(),
    { width: box.width, height: box.height },
    { width: window.innerWidth, height: window.innerHeight },
  );
  element.style.top = `${top}px`;
  element.style.left = `${left}px`;
  current.anchor.setAttribute("aria-describedby", TIP_ID);
}

function take(anchor: HTMLElement) {
  const text = anchor.getAttribute("title") ?? "";
  if (text.trim() === "") return;
  release();
  // Without its title the element must keep the name it had from it.
  const labelled = !anchor.hasAttribute("aria-label") && !anchor.hasAttribute("aria-labelledby") && (anchor.textContent ?? "").trim() === "";
  if (labelled) anchor.setAttribute("aria-label", text);
  anchor.removeAttribute("title");
  current = { anchor, text, labelled, pressed: false, timer: setTimeout(show, TOOLTIP_DELAY_MS) };
  observer ??=
    typeof MutationObserver === "undefined"
      ? null
      : new MutationObserver(() => {
          if (current && !current.anchor.isConnected) release();
        });
  observer?.observe(document.body, { childList: true, subtree: true });
}

function onPointerOver(event: PointerEvent) {
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return;
  const anchor = target.closest<HTMLElement>("[title]");
  // Inside the shown element (whose title is away) only a titled child of its own takes over.
  if (current?.anchor.contains(target) && !(anchor && current.anchor.contains(anchor))) return;
  if (anchor && anchor !== current?.anchor) take(anchor);
}

function onPointerOut(event: PointerEvent) {
  if (!current) return;
  const to = event.relatedTarget instanceof Node ? event.relatedTarget : null;
  if (to && current.anchor.contains(to)) return;
  release();
}

/** Starts the page's tooltips; the returned function stops them. */
export function installTooltips(): () => void {
  const options = { capture: true, passive: true } as const;
  document.addEventListener("pointerover", onPointerOver, options);
  document.addEventListener("pointerout", onPointerOut, options);
  for (const name of ["pointerdown", "keydown", "wheel", "scroll"] as const) {
    document.addEventListener(name, hideTooltip, options);
  }
  window.addEventListener("blur", hideTooltip);
  return () => {
    release();
    document.removeEventListener("pointerover", onPointerOver, options);
    document.removeEventListener("pointerout", onPointerOut, options);
    for (const name of ["pointerdown", "keydown", "wheel", "scroll"] as const) {
      document.removeEventListener(name, hideTooltip, options);
    }
    window.removeEventListener("blur", hideTooltip);
    tipElement?.remove();
    tipElement = null;
    observer?.disconnect();
    observer = null;
  };
}
