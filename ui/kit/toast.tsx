import { lazy, Suspense, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { forgetPointer, giveWay, keepClear, notePointer, placeToast, toastEdge, toastGap, toastRoomClass, toastZoneClass } from "./toast-room";
import { ToastTimers, toastDurations, undoDuration, type ToastKind } from "./toast-timing";
import { lazyModule, whenIdle } from "./lazy";

/** Toasts shown at once: one, placed clear of the controls (see toast-room.ts); the others wait their turn. */
export const toastLimit = 1;
export const toastDuration = toastDurations.success;

// The toast library is not part of the start-up script: it loads with the
// toast area's own part (see `wantArea`), or with the first toast. A toast asked
// for before it is in shows once it is (the library replays the toasts it
// holds to an area that mounts later).
const library = lazyModule(() => import("sonner"));
/** Loads the toast library (once); the toast area and the first toast do it too. */
export const loadToasts = library.load;

/** A module's value that components follow through useSyncExternalStore. */
function watched<T>(initial: T) {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      if (Object.is(next, value)) return;
      value = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// The library's area comes in once the page is idle after its first frame,
// or at once when a toast is asked for: its code and its first render would
// otherwise share the frame that first shows the page.
const areaWanted = watched(false);
const wantArea = () => areaWanted.set(true);

function withSonner(show: (loaded: typeof import("sonner")) => void): void {
  wantArea();
  const loaded = library.loaded();
  if (loaded) show(loaded);
  else loadToasts().then(show, () => undefined);
}

// The countdowns are kept here, not by the library: its own stops for good
// once a press on a toast ends elsewhere, and holds every toast while a
// resting pointer happens to lie where one appeared.
const timers = new ToastTimers(
  (id) => library.loaded()?.toast.dismiss(id),
  () => Date.now(),
  toastLimit,
);
let nextId = 1;
// Each toast carries its id in a class of its own, so the page finds it without the library's markup.
const idClass = "ts-toast-id-";

function toastUnder(target: EventTarget | null): number | null {
  const box = target instanceof Element ? target.closest(".ts-toast") : null;
  const named = box ? [...box.classList].find((c) => c.startsWith(idClass)) : undefined;
  return named ? Number(named.slice(idClass.length)) : null;
}

// Where the shown toast stands (its foot above the window's bottom, see
// toast-room.ts) and which toasts are open, for the toast area to draw.
const place = watched({ foot: 0, open: 0 });
const live = new Set<number>();
function setPlace(foot: number): void {
  const { foot: shownFoot, open } = place.get();
  if (foot !== shownFoot || live.size !== open) place.set({ foot, open: live.size });
}

// Toasts asked for while the pointer rests on (or presses) the one shown: one
// coming in front would take that toast's place, and its button's, just as
// the user presses it. They show once the pointer lets the toast go.
let waiting: (() => void)[] = [];

function showWaiting(): void {
  if (timers.holding()) return;
  const next = waiting;
  waiting = [];
  for (const show of next) show();
}

function hold(id: number | null): void {
  timers.hold(id);
  showWaiting();
}

function closed(id: number): void {
  timers.remove(id);
  live.delete(id);
  // The one waiting behind it comes forward, placed for the page as it is now.
  setPlace(live.size > 0 ? placeToast() : place.get().foot);
  showWaiting();
}

function followPointer(): () => void {
  // A press counts as pointing, so a toast being pressed is never closed under it.
  const point = (event: Event) => {
    notePointer(event as PointerEvent);
    hold(toastUnder(event.target));
  };
  const leave = (event: Event) => {
    if ((event as MouseEvent).relatedTarget !== null) return;
    forgetPointer();
    hold(null);
  };
  const visibility = () => timers.setHidden(document.hidden);
  // The focus came to a control the toast may cover, or the window changed size: it gives way.
  const moved = () => {
    if (live.size > 0) setPlace(giveWay(place.get().foot));
  };
  // What the page shows changed under the toast (a page's content came after it): it keeps clear, unless the pointer rests on it.
  let checking = false;
  const changed = new MutationObserver((records) => {
    if (live.size === 0 || checking || records.every((r) => r.target instanceof Element && r.target.closest(".ts-toaster"))) return;
    checking = true;
    requestAnimationFrame(() => {
      checking = false;
      if (live.size > 0 && !timers.holding()) setPlace(keepClear(place.get().foot));
    });
  });
  changed.observe(document.body, { childList: true, subtree: true });
  visibility();
  document.addEventListener("pointermove", point, { passive: true });
  document.addEventListener("pointerdown", point, { passive: true, capture: true });
  document.addEventListener("pointerout", leave, { passive: true });
  document.addEventListener("visibilitychange", visibility);
  document.addEventListener("focusin", moved);
  window.addEventListener("resize", moved);
  return () => {
    changed.disconnect();
    document.removeEventListener("pointermove", point);
    document.removeEventListener("pointerdown", point, { capture: true });
    document.removeEventListener("pointerout", leave);
    document.removeEventListener("visibilitychange", visibility);
    document.removeEventListener("focusin", moved);
    window.removeEventListener("resize", moved);
  };
}

/**
 * A toast's text, in a box of the page's own that holds it to the room's
 * three lines (kit.css); a longer text scrolls in place, and its box is then
 * a Tab stop, so the keyboard scrolls it too.
 */
function ToastText({ id, children }: { id: number; children: ReactNode }) {
  const box = useRef<HTMLSpanElement>(null);
  const [scrolls, setScrolls] = useState(false);
  // On the screen now: its time starts here, not when it was asked for.
  useEffect(() => timers.drawn(id), [id]);
  useEffect(() => {
    const element = box.current!;
    const measure = () => setScrolls(element.scrollHeight > element.clientHeight + 1);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const sizes = new ResizeObserver(measure);
    sizes.observe(element);
    return () => sizes.disconnect();
  }, []);
  return (
    <span ref={box} className="ts-toast-text" tabIndex={scrolls ? 0 : undefined}>
      {children}
    </span>
  );
}

/** A button in the toast: its label and what a press does (the toast closes with it). */
export interface ToastAction {
  label: string;
  run: () => void;
}

function show(kind: ToastKind, message: ReactNode, action?: ToastAction): void {
  withSonner((s) => {
    if (timers.holding()) {
      waiting.push(() => show(kind, message, action));
      return;
    }
    const id = nextId++;
    live.add(id);
    setPlace(placeToast());
    s.toast[kind](<ToastText id={id}>{message}</ToastText>, {
      id,
      duration: Infinity,
      className: `${idClass}${id}`,
      onDismiss: () => closed(id),
      ...(action && {
        action: {
          label: action.label,
          // The library closes the toast after the press, without a word to onDismiss.
          // The action runs first: nothing the close sets off can stand in its way.
          onClick: () => {
            try {
              action.run();
            } finally {
              closed(id);
            }
          },
        },
      }),
    });
    timers.add(id, kind, { untilDrawn: true, duration: action ? undoDuration : undefined });
  });
}

// The toasts' look comes from the page's own classes (kit.css), given through the library's options.
const toastClasses = {
  toast: "ts-toast",
  title: "ts-toast-title",
  content: "ts-toast-content",
  icon: "ts-toast-icon",
  closeButton: "ts-toast-close",
  actionButton: "ts-toast-action",
  success: "ts-toast-success",
  error: "ts-toast-error",
  warning: "ts-toast-warning",
  info: "ts-toast-info",
};

const Toaster = lazy(() =>
  loadToasts().then((loaded) => ({
    default: function Toaster({ foot }: { foot: number }) {
      return (
        <loaded.Toaster
          position="bottom-right"
          gap={toastGap}
          offset={{ right: toastEdge, bottom: foot + toastEdge }}
          visibleToasts={toastLimit}
          // Spread out from the start: a pointer coming to rest on the toast changes nothing.
          expand
          className="ts-toaster"
          closeButton
          containerAriaLabel="Notificações"
          toastOptions={{ closeButtonAriaLabel: "Fechar notificação", classNames: toastClasses }}
        />
      );
    },
  })),
);

/**
 * The page's one toast area, at the bottom right beside the sidebar, over
 * the page where the toast covers no control, or none the user is using (see
 * toast-room.ts), so nothing moves when one comes or goes. One toast shows
 * at a time (the newest; the others wait their turn); each closes itself
 * after its kind's time (see ToastTimers for what stops the countdown).
 */
export function ToastArea() {
  useEffect(followPointer, []);
  useEffect(() => whenIdle(wantArea), []);
  const { foot, open } = useSyncExternalStore(place.subscribe, place.get);
  const wanted = useSyncExternalStore(areaWanted.subscribe, areaWanted.get);
  return (
    <div className="ts-toast-area">
      <div className={toastRoomClass} aria-hidden="true" />
      {open > 0 && <div className={toastZoneClass} aria-hidden="true" style={{ bottom: foot }} />}
      {wanted && (
        <Suspense fallback={null}>
          <Toaster foot={foot} />
        </Suspense>
      )}
    </div>
  );
}

/** Toasts from anywhere, components or not (stores, event handlers). */
export const notify = {
  success: (message: ReactNode) => show("success", message),
  error: (message: ReactNode) => show("error", message),
  warning: (message: ReactNode) => show("warning", message),
  info: (message: ReactNode) => show("info", message),
  /** A confirmation with a button that takes it back ("Desfazer"). */
  undoable: (message: ReactNode, action: ToastAction) => show("success", message, action),
  dismissAll: () =>
    withSonner((s) => {
      waiting = [];
      timers.clear();
      live.clear();
      setPlace(place.get().foot);
      s.toast.dismiss();
    }),
};

/**
 * Tells the toasts which page is shown (any text naming it): the toasts of a
 * page close when another one opens, so none speaks of what is no longer shown.
 */
export function useToastPage(page: string): void {
  useEffect(() => timers.showPage(page), [page]);
}
