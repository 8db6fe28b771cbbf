import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Button } from "./Button";
import { cx } from "./cx";
import { pushDialog, takeDialogOrder } from "./dialog-stack";
import { Icon } from "./icons";

export type DialogProps = {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  size?: "lg";
  /**
   * While true, Escape, the backdrop and the close button ask before closing:
   * for dialogs that show a secret once, until the user copied or saved it.
   */
  guardClose?: boolean;
  /** The question asked while `guardClose` holds. */
  guardText?: ReactNode;
  /**
   * False where closing unsecured must not be possible at all (a recovery
   * code that is the only way back into the vault): the guard then only
   * explains and leads back.
   */
  closeAnyway?: boolean;
};

/** The backdrop's padding (kit.css): a dialog stays this far inside the window. */
const backdropPad = 24;

const defaultGuardText = "Este código não será mostrado de novo. Copie ou salve antes de fechar.";

/**
 * A modal dialog. Only the topmost open dialog answers Escape; Tab stays
 * inside it; focus goes back to the element that opened it when it closes.
 * It never closes itself: the caller sets `open` to false.
 */
export function Dialog({ open, onClose, title, children, footer, wide, size, guardClose = false, guardText, closeAnyway = true }: DialogProps) {
  const titleId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  // The order and the opener of this opening, or null while closed.
  const [shown, setShown] = useState<{ order: number; opener: Element | null } | null>(null);
  const [asking, setAsking] = useState(false);
  // Where the dialog's top stays once the user has used it (see pin below), or null while it is centred.
  const [pinnedTop, setPinnedTop] = useState<number | null>(null);

  // Taken while rendering: by the time effects run, a child may already have
  // moved focus into the panel, and a nested dialog must rank above its parent.
  if (open && shown === null) setShown({ order: takeDialogOrder(), opener: document.activeElement });
  else if (!open && shown !== null) {
    setShown(null);
    setPinnedTop(null);
  }
  // The close confirmation goes with the dialog, and with the guard.
  if (asking && (!open || !guardClose)) setAsking(false);

  const requestClose = () => {
    if (guardClose) setAsking(true);
    else onClose();
  };
  const requestCloseRef = useRef(requestClose);
  // Kept up to date once the render commits, for the callbacks that outlive it.
  useLayoutEffect(() => {
    requestCloseRef.current = requestClose;
  });

  useEffect(() => {
    if (!shown) return;
    const panel = panelRef.current;
    const { opener } = shown;
    const remove = pushDialog({
      order: shown.order,
      panel: () => panelRef.current,
      onEscape: () => requestCloseRef.current(),
    });
    if (panel && !panel.contains(document.activeElement)) panel.focus();
    return () => {
      remove();
      // Only a dialog that really went away hands focus back (a development
      // re-run of effects keeps the panel in the page).
      if (!panel || panel.isConnected) return;
      const active = document.activeElement;
      const focusLost = active === null || active === document.body || panel.contains(active);
      if (focusLost && opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, [shown]);

  // Centred while it opens (its content may still be loading); from the
  // user's first press or key in it, its top stays where it is and what it
  // grows by comes below, so nothing moves under the pointer. A new window
  // size centres it anew.
  const pin = () => {
    if (pinnedTop === null && panelRef.current) setPinnedTop(panelRef.current.getBoundingClientRect().top);
  };
  useEffect(() => {
    if (pinnedTop === null) return;
    const unpin = () => setPinnedTop(null);
    window.addEventListener("resize", unpin);
    return () => window.removeEventListener("resize", unpin);
  }, [pinnedTop]);

  if (!open) return null;

  return createPortal(
    <>
      <div
        className={cx("ts-dialog-backdrop", pinnedTop !== null && "ts-dialog-pinned")}
        onMouseDown={(e) => {
          if (e.target === e.currentTarget && e.button === 0) requestClose();
        }}
      >
        <div
          ref={panelRef}
          role="dialog"
          aria-modal="true"
          aria-labelledby={titleId}
          tabIndex={-1}
          className={cx("ts-dialog", wide ? "ts-dialog-wide" : size === "lg" ? "ts-dialog-lg" : undefined)}
          style={pinnedTop === null ? undefined : { marginTop: pinnedTop - backdropPad, maxHeight: `calc(100vh - ${pinnedTop + backdropPad}px)` }}
          onPointerDownCapture={pin}
          onKeyDownCapture={pin}
        >
          <div className="ts-dialog-header">
            <h2 id={titleId} className="ts-dialog-title">
              {title}
            </h2>
            <Button type="button" variant="ghost" size="icon" aria-label="Fechar" onClick={requestClose}>
              <Icon name="x" />
            </Button>
          </div>
          <div className="ts-dialog-body">{children}</div>
          {footer && <div className="ts-dialog-footer">{footer}</div>}
        </div>
      </div>
      {guardClose && (
        <CloseQuestion
          open={asking}
          text={guardText ?? defaultGuardText}
          onBack={() => setAsking(false)}
          onCloseAnyway={
            closeAnyway
              ? () => {
                  setAsking(false);
                  onClose();
                }
              : undefined
          }
        />
      )}
    </>,
    document.body,
  );
}

export type CloseQuestionProps = {
  open: boolean;
  text: ReactNode;
  onBack: () => void;
  /** Absent where closing must wait: the dialog then states what is missing instead of asking. */
  onCloseAnyway?: () => void;
};

/**
 * Stands in front of a close that would lose something. Where closing is
 * allowed it asks, with both answers; where it is not, it says why and only
 * leads back, so it never asks a question with one answer.
 */
export function CloseQuestion({ open, text, onBack, onCloseAnyway }: CloseQuestionProps) {
  return (
    <Dialog
      open={open}
      onClose={onBack}
      title={onCloseAnyway ? "Fechar sem guardar?" : "Ainda não dá para fechar"}
      footer={
        <>
          <Button type="button" variant="outline" onClick={onBack} autoFocus>
            Voltar
          </Button>
          {onCloseAnyway && (
            <Button type="button" variant="danger" onClick={onCloseAnyway}>
              Fechar mesmo assim
            </Button>
          )}
        </>
      }
    >
      <p className="ts-dialog-text">{text}</p>
    </Dialog>
  );
}
