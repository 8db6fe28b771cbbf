import type { LucideIcon } from "lucide-react";
import { createElement } from "react";
import { cx } from "../kit";

export interface NavItemProps {
  icon: LucideIcon;
  label: string;
  active?: boolean;
  count?: number;
  countTone?: "danger" | "muted";
  collapsed: boolean;
  onClick: () => void;
  /** Extra class for the icon, such as the turning sync icon. */
  iconClassName?: string;
}

/** One sidebar entry: icon and label, a count at the right; collapsed, the icon alone with the label as its name. */
export function NavItem({ icon, label, active = false, count, countTone = "danger", collapsed, onClick, iconClassName }: NavItemProps) {
  return (
    <button
      type="button"
      className={cx("ts-nav-item", active && "ts-nav-item-active")}
      aria-current={active ? "page" : undefined}
      title={collapsed ? label : undefined}
      aria-label={collapsed ? label : undefined}
      onClick={onClick}
    >
      {createElement(icon, { size: 16, "aria-hidden": true, focusable: false, className: iconClassName })}
      {!collapsed && <span className="ts-nav-label">{label}</span>}
      {!collapsed && count !== undefined && count > 0 && (
        <span className={countTone === "danger" ? "ts-nav-count-danger" : "ts-nav-count-muted"}>{count}</span>
      )}
    </button>
  );
}

/** A group heading of the navigation; collapsed, a thin divider instead. */
export function NavSectionLabel({ label, collapsed }: { label: string; collapsed: boolean }) {
  if (collapsed) return <hr className="ts-nav-divider" />;
  return <h2 className="ts-section-heading ts-nav-section">{label}</h2>;
}
