import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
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
    <Button variant="ghost" size="icon" className="ts-tree-action" aria-label={label} title={label} onClick={onClick}>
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

export function TreeActions({ children }: { children: ReactNode }) {
  return <span className="ts-tree-actions">{children}</span>;
}
