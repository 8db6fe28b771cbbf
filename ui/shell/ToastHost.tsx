import { Toaster } from "sonner";

export const TOAST_DURATION_MS = 4000;

/** The page's single toast area: bottom right, coloured by kind, three at most, each closing itself. */
export function ToastHost() {
  return <Toaster position="bottom-right" richColors closeButton visibleToasts={3} duration={TOAST_DURATION_MS} />;
}
