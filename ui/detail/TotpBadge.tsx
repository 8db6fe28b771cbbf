import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../api/api";
import type { TotpCode } from "../api/types";
import { Button, Icon, cx } from "../kit";
import { currentSecond, useSecondClock } from "../totp/clock";
import { copyFieldToast } from "../shared/copy";
import { groupCode } from "./item-text";

const RADIUS = 15;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;
const DANGER_SECONDS = 5;

/**
 * The live code of one item, as the native side computes it. The countdown
 * runs on the page's second clock; with one second left (or while no code
 * has arrived) the next tick asks again.
 */
export function TotpBadge({ itemId }: { itemId: string }) {
  const [entry, setEntry] = useState<TotpCode | null>(null);
  const [left, setLeft] = useState(0);
  const leftRef = useRef(0);
  const shown = useRef(true);
  const setCountdown = (value: number) => {
    leftRef.current = value;
    setLeft(value);
  };

  const fetchCode = useCallback(() => {
    api.totpCodes([itemId]).then(
      (answer) => {
        if (!shown.current) return;
        const code = answer?.[itemId] ?? null;
        setEntry(code);
        leftRef.current = code?.remaining ?? 0;
        setLeft(leftRef.current);
      },
      () => {
        if (shown.current) setEntry(null);
      },
    );
  }, [itemId]);

  useEffect(() => {
    shown.current = true;
    fetchCode();
    return () => {
      shown.current = false;
    };
  }, [fetchCode]);

  const now = useSecondClock();
  // The first value the page clock hands out may be stale until it has
  // resubscribed, so counting starts from the wall clock at mount.
  const lastTick = useRef<number | null>(null);
  useEffect(() => {
    if (lastTick.current === null) {
      lastTick.current = currentSecond();
      return;
    }
    if (now === lastTick.current) return;
    lastTick.current = now;
    if (leftRef.current <= 1) {
      setCountdown(0);
      fetchCode();
    } else {
      setCountdown(leftRef.current - 1);
    }
  }, [now, fetchCode]);

  if (!entry) return null;
  const danger = left <= DANGER_SECONDS;
  const fraction = entry.period > 0 ? left / entry.period : 0;
  return (
    <div className="ts-totp-badge">
      <svg className="ts-totp-ring" viewBox="0 0 36 36" width={36} height={36} role="img" aria-label={`${left} segundos restantes`}>
        <circle className="ts-totp-ring-track" cx={18} cy={18} r={RADIUS} fill="none" strokeWidth={3} />
        <circle
          className={cx("ts-totp-ring-arc", danger && "ts-totp-danger")}
          cx={18}
          cy={18}
          r={RADIUS}
          fill="none"
          strokeWidth={3}
          strokeLinecap="round"
          strokeDasharray={CIRCUMFERENCE}
          strokeDashoffset={CIRCUMFERENCE * (1 - fraction)}
        />
      </svg>
      <div className="ts-totp-badge-text">
        <div className="ts-detail-label">Código 2FA</div>
        <div className={cx("ts-totp-badge-code", "ts-mono", "selectable", danger && "ts-totp-danger")}>{groupCode(entry.code)}</div>
      </div>
      <Button
        variant="ghost"
        size="icon"
        aria-label="Copiar código 2FA"
        title="Copiar código 2FA"
        onClick={() => void copyFieldToast(itemId, "totp", "Código")}
      >
        <Icon name="copy" />
      </Button>
    </div>
  );
}
