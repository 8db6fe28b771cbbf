import { lazy, Suspense, type ReactNode } from "react";

export const toastLimit = 3;
export const toastDuration = 4000;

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

const Toaster = lazy(() =>
  loadToasts().then((loaded) => ({
    default: function Toaster() {
      return (
        <loaded.Toaster
          position="bottom-right"
          visibleToasts={toastLimit}
          duration={toastDuration}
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
 * The page's one toast area, bottom right. At most three toasts show at once
 * (later ones wait their turn), each closes itself after 4 s; the countdown
 * stops while the pointer is over the area and while the window is hidden.
 */
export function ToastArea() {
  return (
    <Suspense fallback={null}>
      <Toaster />
    </Suspense>
  );
}

/** Toasts from anywhere, components or not (stores, event handlers). */
export const notify = {
  success: (message: ReactNode) => withSonner((s) => s.toast.success(message)),
  error: (message: ReactNode) => withSonner((s) => s.toast.error(message)),
  warning: (message: ReactNode) => withSonner((s) => s.toast.warning(message)),
  info: (message: ReactNode) => withSonner((s) => s.toast.info(message)),
  dismissAll: () => withSonner((s) => s.toast.dismiss()),
};
