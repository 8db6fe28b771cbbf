import type { ReactNode } from "react";
import { cx } from "./cx";

/** Policy type numbers the administration overview's checklist looks for. */
export const policyTypes = { twoStepRequired: 0, masterPassword: 1, adminPasswordReset: 9 } as const;

export function AdminPageHeader({
  title,
  description,
  eyebrow,
  actions,
}: {
  title: ReactNode;
  description?: ReactNode;
  eyebrow?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <header className="ts-admin-header">
      <div className="ts-admin-header-main">
        {eyebrow && <div className="ts-section-heading">{eyebrow}</div>}
        <h1 className="ts-admin-title">{title}</h1>
        {description && <p className="ts-admin-description">{description}</p>}
      </div>
      {actions && <div className="ts-admin-actions">{actions}</div>}
    </header>
  );
}

export function AdminSection({
  title,
  description,
  actions,
  children,
  id,
}: {
  title?: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  id?: string;
}) {
  return (
    <section id={id} className="ts-admin-section">
      {(title || actions) && (
        <div className="ts-admin-section-bar">
          <div>
            {title && <h2 className="ts-admin-section-title">{title}</h2>}
            {description && <p className="ts-admin-section-description">{description}</p>}
          </div>
          {actions && <div className="ts-admin-actions">{actions}</div>}
        </div>
      )}
      <div className="ts-admin-section-body">{children}</div>
    </section>
  );
}

export function FilterChip({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" aria-pressed={active} onClick={onClick} className={cx("ts-chip", active && "ts-chip-active")}>
      {children}
    </button>
  );
}

export function StatCard({
  label,
  value,
  hint,
  onClick,
  children,
}: {
  label: ReactNode;
  value: ReactNode;
  hint?: ReactNode;
  onClick?: () => void;
  children?: ReactNode;
}) {
  const body = (
    <>
      <div className="ts-stat-label">{label}</div>
      <div className="ts-stat-value">{value}</div>
      {hint && <div className="ts-stat-hint">{hint}</div>}
      {children}
    </>
  );
  return onClick ? (
    <button type="button" className="ts-stat ts-stat-button" onClick={onClick}>
      {body}
    </button>
  ) : (
    <div className="ts-stat">{body}</div>
  );
}
