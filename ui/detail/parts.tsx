import { useId, useState, type ReactNode } from "react";
import { Button, Icon, cx, strengthLabels, strengthScore } from "../kit";
import { copyFieldToast } from "../shared/copy";

export const MASK = "••••••••••••";

export interface DetailSectionProps {
  title?: string;
  children?: ReactNode;
}

/** A bordered block of the detail, headed by its title when it has one. */
export function DetailSection({ title, children }: DetailSectionProps) {
  const titleId = useId();
  return (
    <section className="ts-detail-section" aria-labelledby={title ? titleId : undefined}>
      {title && (
        <h3 id={titleId} className="ts-detail-section-title">
          {title}
        </h3>
      )}
      {children}
    </section>
  );
}

export interface DetailFieldRowProps {
  label: string;
  value: string | null | undefined;
  secret?: boolean;
  /** The native name of the field; given, the row has a copy button. */
  copyKey?: string;
  itemId: string;
  footer?: ReactNode;
}

/** One labelled value; nothing at all when the value is empty. A secret shows bullets until revealed. */
export function DetailFieldRow({ label, value, secret = false, copyKey, itemId, footer }: DetailFieldRowProps) {
  const [revealed, setRevealed] = useState(false);
  const labelId = useId();
  if (value === null || value === undefined || value === "") return null;
  return (
    <div className="ts-detail-row" role="group" aria-labelledby={labelId}>
      <div className="ts-detail-row-line">
        <div className="ts-detail-row-text">
          <div id={labelId} className="ts-detail-label">
            {label}
          </div>
          <div className={cx("ts-detail-value", "selectable", secret && "ts-mono")}>{secret && !revealed ? MASK : value}</div>
        </div>
        {secret && (
          <Button
            variant="ghost"
            size="icon"
            aria-label={revealed ? "Ocultar" : "Mostrar"}
            title={revealed ? "Ocultar" : "Mostrar"}
            onClick={() => setRevealed((shown) => !shown)}
          >
            <Icon name={revealed ? "eye-off" : "eye"} />
          </Button>
        )}
        {copyKey && (
          <Button
            variant="ghost"
            size="icon"
            aria-label={`Copiar ${label}`}
            title={`Copiar ${label}`}
            onClick={() => void copyFieldToast(itemId, copyKey, label)}
          >
            <Icon name="copy" />
          </Button>
        )}
      </div>
      {footer}
    </div>
  );
}

const strengthTones = ["danger", "danger", "warning", "success", "success"] as const;

/** The strength bar and words under a login password; nothing for an empty one. */
export function PasswordStrengthLine({ password }: { password: string | null | undefined }) {
  if (!password) return null;
  const score = Math.max(0, Math.min(4, strengthScore(password)));
  const tone = strengthTones[score];
  return (
    <div className={cx("ts-strength-line", `ts-strength-${tone}`)}>
      <div className="ts-strength-track" aria-hidden="true">
        <div className="ts-strength-fill" style={{ width: `${Math.max(10, (score / 4) * 100)}%` }} />
      </div>
      <span className="ts-strength-text">{`${strengthLabels[score]} · ${password.length} caracteres`}</span>
    </div>
  );
}
