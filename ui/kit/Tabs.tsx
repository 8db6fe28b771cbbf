import type { KeyboardEvent, ReactNode } from "react";
import { rovingTarget } from "./use-roving-focus";

export interface TabEntry<T extends string> {
  id: T;
  label: ReactNode;
}

export interface TabsProps<T extends string> {
  tabs: readonly TabEntry<T>[];
  selected: NoInfer<T>;
  onSelect(id: NoInfer<T>): void;
  /** Names the list; a page with one list of tabs may leave it out. */
  label?: string;
  /** Gives the tabs the ids `${idBase}-tab-${id}` and points each at its panel, `${idBase}-panel-${id}` (see `TabPanel`). */
  idBase?: string;
  className?: string;
  tabClassName?: string;
}

/**
 * A row of tabs, one Tab stop: Left and Right (wrapping), Home and End pick
 * a tab and move the focus to it; Tab goes on to the panel.
 */
export function Tabs<T extends string>({ tabs, selected, onSelect, label, idBase, className = "ts-tabs", tabClassName }: TabsProps<T>) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const index = tabs.findIndex((tab) => tab.id === selected);
    const next = rovingTarget(event.key, index, tabs.length, "horizontal");
    if (next === null) return;
    event.preventDefault();
    onSelect(tabs[next]!.id);
    event.currentTarget.querySelectorAll<HTMLElement>('[role="tab"]')[next]?.focus();
  };
  return (
    <div role="tablist" aria-label={label} className={className} onKeyDown={onKeyDown}>
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          id={idBase && `${idBase}-tab-${tab.id}`}
          aria-controls={idBase && `${idBase}-panel-${tab.id}`}
          aria-selected={tab.id === selected}
          tabIndex={tab.id === selected ? 0 : -1}
          className={tabClassName}
          onClick={() => onSelect(tab.id)}
        >
          {tab.label}
        </button>
      ))}
    </div>
  );
}

/** The shown tab's panel, named by its tab. */
export function TabPanel({ idBase, selected, className, children }: { idBase: string; selected: string; className?: string; children: ReactNode }) {
  return (
    <div role="tabpanel" id={`${idBase}-panel-${selected}`} aria-labelledby={`${idBase}-tab-${selected}`} className={className}>
      {children}
    </div>
  );
}
