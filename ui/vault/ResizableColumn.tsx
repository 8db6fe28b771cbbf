import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent } from "react";
import { clampWidth, readStoredWidth, storeWidth, widthForKey, type ColumnLimits } from "./column-width";

export interface ResizableColumn {
  width: number;
  min: number;
  max: number;
  onPointerDown(event: PointerEvent<HTMLElement>): void;
  onPointerMove(event: PointerEvent<HTMLElement>): void;
  onPointerUp(event: PointerEvent<HTMLElement>): void;
  onPointerCancel(event: PointerEvent<HTMLElement>): void;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
  onDoubleClick(): void;
  /** Spread on the column's own element: its width and the resizing shortcut, pressed with the focus anywhere in it. */
  region: {
    style: CSSProperties;
    "aria-keyshortcuts": string;
    onKeyDown(event: KeyboardEvent<HTMLElement>): void;
  };
}

/** The keys that narrow and widen a column with the focus in it (the handles are no Tab stops). */
export const resizeShortcut = { narrower: "Alt+Shift+ArrowLeft", wider: "Alt+Shift+ArrowRight" } as const;
/** The shortcut as the column announces it (aria-keyshortcuts). */
export const resizeKeyShortcuts = `${resizeShortcut.narrower} ${resizeShortcut.wider}`;
const resizeHint = "Alt+Shift+← e Alt+Shift+→ com o foco na coluna";

export function useResizableColumn(limits: ColumnLimits): ResizableColumn {
  const { key, defaultWidth, min, max } = limits;
  const [chosen, setWidth] = useState(() => readStoredWidth(limits));
  // Limits that change (a narrower window) bound the width shown without forgetting the one chosen.
  const width = clampWidth(chosen, min, max);
  const widthRef = useRef(width);
  // Kept up to date once the render commits, for the callbacks that outlive it.
  useLayoutEffect(() => {
    widthRef.current = width;
  });
  const drag = useRef<{ x: number; width: number } | null>(null);
  const saved = useRef<{ cursor: string; select: string } | null>(null);

  const restorePage = useCallback(() => {
    if (!saved.current) return;
    document.body.style.cursor = saved.current.cursor;
    document.body.style.userSelect = saved.current.select;
    saved.current = null;
  }, []);
  useEffect(() => restorePage, [restorePage]);

  // Released or cancelled (the system took the pointer), a drag gives the page
  // back its cursor and text selection and keeps the width it reached.
  const endDrag = (event: PointerEvent<HTMLElement>) => {
    if (!drag.current) return;
    drag.current = null;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    restorePage();
    storeWidth(key, widthRef.current);
  };

  const apply = (next: number) => {
    setWidth(next);
    storeWidth(key, next);
  };

  const onShortcut = (event: KeyboardEvent<HTMLElement>) => {
    if (!event.altKey || !event.shiftKey || event.ctrlKey || event.metaKey) return;
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    const next = widthForKey(event.key, false, widthRef.current, limits);
    if (next === null) return;
    event.preventDefault();
    event.stopPropagation();
    apply(next);
  };

  return {
    width,
    min,
    max,
    onPointerDown(event) {
      event.preventDefault();
      event.currentTarget.setPointerCapture?.(event.pointerId);
      drag.current = { x: event.clientX, width: widthRef.current };
      saved.current ??= { cursor: document.body.style.cursor, select: document.body.style.userSelect };
      document.body.style.cursor = "col-resize";
      document.body.style.userSelect = "none";
    },
    onPointerMove(event) {
      if (!drag.current) return;
      setWidth(clampWidth(drag.current.width + event.clientX - drag.current.x, min, max));
    },
    onPointerUp: endDrag,
    onPointerCancel: endDrag,
    onKeyDown(event) {
      const next = widthForKey(event.key, event.shiftKey, widthRef.current, limits);
      if (next === null) return;
      event.preventDefault();
      apply(next);
    },
    onDoubleClick() {
      apply(defaultWidth);
    },
    region: { style: { width }, "aria-keyshortcuts": resizeKeyShortcuts, onKeyDown: onShortcut },
  };
}

export function ColumnResizeHandle({ label, column }: { label: string; column: ResizableColumn }) {
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={`${label} (${resizeHint})`}
      aria-valuenow={Math.round(column.width)}
      aria-valuemin={column.min}
      aria-valuemax={column.max}
      // Left to the pointer and to the shortcut: Tab goes from one column to the next without stopping here.
      tabIndex={-1}
      title={`Arraste para ajustar a largura (clique duplo volta ao padrão); pelo teclado, ${resizeHint}`}
      className="ts-col-handle"
      onPointerDown={column.onPointerDown}
      onPointerMove={column.onPointerMove}
      onPointerUp={column.onPointerUp}
      onPointerCancel={column.onPointerCancel}
      onLostPointerCapture={column.onPointerCancel}
      onKeyDown={column.onKeyDown}
      onDoubleClick={column.onDoubleClick}
    />
  );
}
