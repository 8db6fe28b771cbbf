import type { ReactNode } from "react";
import { Toaster, toast } from "sonner";

export const toastLimit = 3;
export const toastDuration = 4000;

/**
 * The page's one toast area, bottom right. At most three toasts show at once
 * (later ones wait their turn), each closes itself after 4 s; the countdown
 * stops while the pointer is over the area and while the window is hidden.
 */
export function ToastArea() {
  return (
    <Toaster
      position="bottom-right"
      visibleToasts={toastLimit}
      duration={toastDuration}
      closeButton
      richColors
      containerAriaLabel="Notificações"
      toastOptions={{ closeButtonAriaLabel: "Fechar notificação" }}
    />
  );
}

/** Toasts from anywhere, components or not (stores, event handlers). */
export const notify = {
  success: (message: ReactNode) => toast.success(message),
  error: (message: ReactNode) => toast.error(message),
  warning: (message: ReactNode) => toast.warning(message),
  info: (message: ReactNode) => toast.info(message),
  dismissAll: () => toast.dismiss(),
};
