import { Children, Fragment, isValidElement, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Button, Icon, type IconName } from "../kit";

export function InlineNameEditor(props: {
  value: string;
  placeholder: string;
  busy: boolean;
  onChange(value: string): void;
  onSubmit(): void;
  onCancel(): void;
}) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      props.onSubmit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      props.onCancel();
    }
  };
  return (
    <div className="ts-tree-editor">
      <input
        ref={input}
        className="ts-input"
        value={props.value}
        placeholder={props.placeholder}
        aria-label={props.placeholder}
        disabled={props.busy}
        onChange={(event) => props.onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <TreeActionButton label="Confirmar" icon="check" onClick={props.onSubmit} />
      <TreeActionButton label="Cancelar" icon="x" onClick={props.onCancel} />
    </div>
  );
}

export function TreeActionButton({ label, icon, onClick }: { label: string; icon: IconName; onClick(): void }) {
  return (
    // The tree is one Tab stop: its buttons are reached with the arrow keys, and a button drawn later is no new stop.
    <Button variant="ghost" size="icon" className="ts-tree-action" aria-label={label} title={label} tabIndex={-1} onClick={onClick}>
      <Icon name={icon} size={14} />
    </Button>
  );
}

export function CountBadge({ count }: { count: number }) {
  return count > 0 ? <span className="ts-tree-count">{count}</span> : null;
}

/** Always shows the number, zero included (section headers). */
export function SectionCount({ count }: { count: number }) {
  return <span className="ts-tree-count">{count}</span>;
}

export function CheckboxButton(props: { checked: boolean; label: string; disabled?: boolean; onToggle(): void }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={props.checked}
      aria-label={props.label}
      disabled={props.disabled}
      className="ts-checkbox-button"
      onClick={props.onToggle}
    >
      {props.checked && <Icon name="check" size={12} />}
    </button>
  );
}

/** How many actions are given, those grouped in a fragment one by one: the room they take is kept before they are drawn. */
function actionCount(children: ReactNode): number {
  return Children.toArray(children).reduce<number>(
    (n, child) => n + (isValidElement<{ children?: ReactNode }>(child) && child.type === Fragment ? actionCount(child.props.children) : 1),
    0,
  );
}

/**
 * A row's actions, shown while the row is pointed at or holds the focus (the
 * style sheet's rule). They are drawn the first time either happens and then
 * kept: a tree of many folders builds no hidden buttons for rows nobody
 * reaches, and a dialog an action opened gives the focus back to its button.
 * They lie over the row's end (vault.css), so drawing them moves nothing.
 */
export function TreeActions({ children }: { children: ReactNode }) {
  const place = useRef<HTMLSpanElement>(null);
  const [wanted, setWanted] = useState(false);
  // Before the first paint, so the first pointer or focus on the row is seen.
  useLayoutEffect(() => {
    const row = place.current?.parentElement;
    if (wanted || !row) return;
    const want = () => setWanted(true);
    row.addEventListener("mouseenter", want);
    row.addEventListener("focusin", want);
    return () => {
      row.removeEventListener("mouseenter", want);
      row.removeEventListener("focusin", want);
    };
  }, [wanted]);
  return (
    // How many there are, so the row keeps their room from the start (vault.css).
    <span ref={place} className="ts-tree-actions" data-count={actionCount(children)}>
      {wanted && children}
    </span>
  );
}
