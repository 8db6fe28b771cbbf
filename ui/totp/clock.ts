import { useSyncExternalStore } from "react";

// One page-wide one-second tick, however many cards count down: the interval
// runs while at least one listener is subscribed.

type Listener = () => void;
const listeners = new Set<Listener>();
let timer: ReturnType<typeof setInterval> | null = null;
let second = currentSecond();

export function currentSecond(): number {
  return Math.floor(Date.now() / 1000);
}

function tick() {
  second = currentSecond();
  for (const listener of [...listeners]) listener();
}

export function subscribeSecond(listener: Listener): () => void {
  listeners.add(listener);
  if (timer === null) {
    second = currentSecond();
    timer = setInterval(tick, 1000);
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };
}

/** The current whole second since the epoch, re-rendering once a second. */
export function useSecondClock(): number {
  return useSyncExternalStore(subscribeSecond, () => second);
}

/** Seconds left in the period at `now`: from the period down to 1. */
export const secondsLeft = (now: number, period: number) => period - (now % period);

/** True when `now` starts a new period of any of these. */
export const atPeriodBoundary = (now: number, periods: Iterable<number>) => {
  for (const period of periods) if (period > 0 && now % period === 0) return true;
  return false;
};
