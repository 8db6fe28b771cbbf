import { lazy, Suspense, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { toastEdge, toastGap, toastZoneClass } from "./toast-room";
import { ToastTimers, toastDurations, undoDuration, type ToastKind } from "./toast-timing";

/** Toasts shown at once: the band kept for them holds one (see toast-room.ts); the others wait their turn. */
export const toastLimit = 1;
export const toastDuration = toastDurations.success;

type Sonner = typeof import("sonner");

// The toast library is not part of the start-up script: it loads with the
// toast area, which the root shows behind the first screen. A toast asked
// for before it is in shows once it is (the library replays the toasts it
// holds to an area that mounts later).
let sonner: Sonner | null = null;
let loading: Promise<Sonner> | null = null;
/** Loads the toast library (once); the toast area and the first toast do it too. */
export const loadToasts = (): Promise<Sonner> =>
  (loading ??= import("sonner").then(
    (loaded) => (sonner = loaded),
    (failure: unknown) => {
      loading = null;
      throw failure;
    },
  ));

function withSonner(show: (loaded: Sonner) => void): void {
  if (sonner) show(sonner);
  else loadToasts().then(show, () => undefined);
}

// The countdowns are kept here, not by the library: its own stops for good
// once a press on a toast ends elsewhere, and holds every toast while a
// resting pointer happens to lie where one appeared.
const timers = new ToastTimers(
  (id) => sonner?.toast.dismiss(id),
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
  showWaiting();
}

function followPointer(): () => void {
  // A press counts as pointing, so a toast being pressed is never closed under it.
  const point = (event: Event) => hold(toastUnder(event.target));
  const leave = (event: Event) => {
    if ((event as MouseEvent).relatedTarget === null) hold(null);
  };
  const visibility = () => timers.setHidden(document.hidden);
  visibility();
  document.addEventListener("pointermove", point, { passive: true });
  document.addEventListener("pointerdown", point, { passive: true, capture: true });
  document.addEventListener("pointerout", leave, { passive: true });
  document.addEventListener("visibilitychange", visibility);
  return () => {
    document.removeEventListener("pointermove", point);
    document.removeEventListener("pointerdown", point, { capture: true });
    document.removeEventListener("pointerout", leave);
    document.removeEventListener("visibilitychange", visibility);
  };
}

/**
 * A toast's text, in a box of the page's own that holds it to the band's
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
    s.toast[kind](<ToastText id={id}>{message}</ToastText>, {
      id,
      duration: Infinity,
      className: `ts-toast ${idClass}${id}`,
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

const Toaster = lazy(() =>
  loadToasts().then((loaded) => ({
    default: function Toaster() {
      return (
        <loaded.Toaster
          position="bottom-right"
          gap={toastGap}
          offset={toastEdge}
          // As wide as the zone kept for it (kit.css): beside the sidebar, never over it.
          style={{ "--width": "var(--ts-toast-width)" } as CSSProperties}
          visibleToasts={toastLimit}
          // Spread out from the start: a pointer coming to rest on the toast changes nothing.
          expand
          className="ts-toaster"
          closeButton
          richColors
          containerAriaLabel="Notificações"
          toastOptions={{ closeButtonAriaLabel: "Fechar notificação" }}
        />
      );
    },
  })),
);

/**
 * The page's one toast area, at the bottom right beside the sidebar, in the
 * band the page always keeps free (see toast-room.ts), so no toast lies over
 * a control and nothing moves when one comes or goes. One toast shows at a
 * time (the newest; the others wait their turn); each closes itself after
 * its kind's time (see ToastTimers for what stops the countdown).
 */
export function ToastArea() {
  useEffect(followPointer, []);
  return (
    <div className="ts-toast-area">
      <div className={toastZoneClass} aria-hidden="true" />
      <Suspense fallback={null}>
        <Toaster />
      </Suspense>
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
