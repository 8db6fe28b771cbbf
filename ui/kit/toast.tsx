import { lazy, Suspense, useEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { keepToastRoom, toastEdge, toastGap, type ToastRoom } from "./toast-room";
import { ToastTimers, toastDurations, type ToastKind } from "./toast-timing";

export const toastLimit = 3;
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
const timers = new ToastTimers((id) => sonner?.toast.dismiss(id));
let nextId = 1;
// The toasts not closed yet, oldest first: the newest `toastLimit` show, the others wait their turn.
let live: number[] = [];
let room: ToastRoom | null = null;
// Each toast carries its id in a class of its own, so the page finds it without the library's markup.
const idClass = "ts-toast-id-";

function toastUnder(target: EventTarget | null): number | null {
  const box = target instanceof Element ? target.closest(".ts-toast") : null;
  const named = box ? [...box.classList].find((c) => c.startsWith(idClass)) : undefined;
  return named ? Number(named.slice(idClass.length)) : null;
}

/** The elements of the toasts showing now, inside `area`. */
function shownToasts(area: HTMLElement): HTMLElement[] {
  return live
    .slice(-toastLimit)
    .map((id) => area.querySelector<HTMLElement>(`.${idClass}${id}`))
    .filter((toast) => toast !== null);
}

function closed(id: number): void {
  timers.remove(id);
  live = live.filter((other) => other !== id);
  room?.update();
}

function followPointer(): () => void {
  const move = (event: Event) => timers.hold(toastUnder(event.target));
  const leave = (event: Event) => {
    if ((event as MouseEvent).relatedTarget === null) timers.hold(null);
  };
  const visibility = () => timers.setHidden(document.hidden);
  visibility();
  document.addEventListener("pointermove", move, { passive: true });
  document.addEventListener("pointerout", leave, { passive: true });
  document.addEventListener("visibilitychange", visibility);
  return () => {
    document.removeEventListener("pointermove", move);
    document.removeEventListener("pointerout", leave);
    document.removeEventListener("visibilitychange", visibility);
  };
}

/** A button in the toast: its label and what a press does (the toast closes with it). */
export interface ToastAction {
  label: string;
  run: () => void;
}

function show(kind: ToastKind, message: ReactNode, action?: ToastAction): void {
  withSonner((s) => {
    const id = nextId++;
    live.push(id);
    s.toast[kind](message, {
      id,
      duration: Infinity,
      className: `ts-toast ${idClass}${id}`,
      onDismiss: () => closed(id),
      ...(action && {
        action: {
          label: action.label,
          // The library closes the toast after the press, without a word to onDismiss.
          onClick: () => {
            closed(id);
            action.run();
          },
        },
      }),
    });
    timers.add(id, kind);
    room?.update();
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
          // Wide, so a long failure takes few lines of the strip.
          // Beside the sidebar, never over it.
          style={{ "--width": `min(36rem, calc(100vw - var(--ts-sidebar-width, 0px) - ${2 * toastEdge}px))` } as CSSProperties}
          visibleToasts={toastLimit}
          // Always spread out: the strip is as tall as what shows, whether the pointer is on the toasts or not.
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
 * The page's one toast area, at the bottom right beside the sidebar, in a
 * strip the page under it gives up while toasts show (see toast-room.ts), so
 * no toast lies over a control and no dialog moves. At most three toasts show at once (later ones wait their turn);
 * each closes itself after its kind's time (see ToastTimers for what stops
 * the countdown).
 */
export function ToastArea() {
  const area = useRef<HTMLDivElement>(null);
  useEffect(followPointer, []);
  useEffect(() => {
    const element = area.current!;
    room = keepToastRoom(element, () => shownToasts(element));
    return () => {
      room?.stop();
      room = null;
    };
  }, []);
  return (
    <div ref={area} className="ts-toast-area">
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
      timers.clear();
      live = [];
      s.toast.dismiss();
      room?.update();
    }),
};

/**
 * Tells the toasts which page is shown (any text naming it): the toasts of a
 * page close when another one opens, so none speaks of what is no longer shown.
 */
export function useToastPage(page: string): void {
  useEffect(() => timers.showPage(page), [page]);
}
