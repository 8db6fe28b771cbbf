import { lazy, Suspense, useEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { keepToastRoom, toastEdge, toastGap } from "./toast-room";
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
const testIdPrefix = "ts-toast-";

function toastUnder(target: EventTarget | null): number | null {
  const box = target instanceof Element ? target.closest("[data-sonner-toast]") : null;
  const testId = box?.getAttribute("data-testid") ?? "";
  return testId.startsWith(testIdPrefix) ? Number(testId.slice(testIdPrefix.length)) : null;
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

function show(kind: ToastKind, message: ReactNode): void {
  withSonner((s) => {
    const id = nextId++;
    s.toast[kind](message, { id, duration: Infinity, testId: `${testIdPrefix}${id}`, onDismiss: () => timers.remove(id) });
    timers.add(id, kind);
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
          style={{ "--width": `min(36rem, calc(100vw - ${2 * toastEdge}px))` } as CSSProperties}
          visibleToasts={toastLimit}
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
 * The page's one toast area, in a strip at the bottom of the window that the
 * page gives up while toasts show (see toast-room.ts), so no toast lies over
 * a control. At most three toasts show at once (later ones wait their turn);
 * each closes itself after its kind's time (see ToastTimers for what stops
 * the countdown).
 */
export function ToastArea() {
  const area = useRef<HTMLDivElement>(null);
  useEffect(followPointer, []);
  useEffect(() => keepToastRoom(area.current!), []);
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
  dismissAll: () =>
    withSonner((s) => {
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
