export type ToastKind = "success" | "error" | "warning" | "info";

/**
 * How long a toast of each kind stays with no pointer over it. A failure is
 * read, and often acted on, so it stays twice as long as a confirmation.
 */
export const toastDurations: Readonly<Record<ToastKind, number>> = {
  success: 4000,
  info: 4000,
  warning: 4000,
  error: 8000,
};

interface Timed {
  /** The page the toast was shown on; it goes when another page opens. */
  page: string;
  /** Time left to show, as of the last pause. */
  remaining: number;
  /** When the running countdown began, or null while it is paused. */
  since: number | null;
  timer: ReturnType<typeof setTimeout> | null;
}

/**
 * When each toast closes. A toast counts down while nobody is looking at it
 * another way: it stops while the pointer rests on it after moving there
 * (a pointer that was already where a toast appeared does not hold it) and
 * while the window is hidden, and goes on from where it stopped once the
 * pointer leaves. A toast of one page closes when another page opens.
 * Only the newest `shown` toasts are on screen; one waiting behind them has
 * not been seen, so its countdown starts when it comes into view.
 */
export class ToastTimers {
  private readonly toasts = new Map<number, Timed>();
  private held: number | null = null;
  private hidden = false;
  private page = "";

  constructor(
    private readonly close: (id: number) => void,
    private readonly now: () => number = () => Date.now(),
    private readonly shown: number = Infinity,
  ) {}

  /** Starts the countdown of a toast just shown. */
  add(id: number, kind: ToastKind): void {
    this.toasts.set(id, { page: this.page, remaining: toastDurations[kind], since: null, timer: null });
    // It comes in front: one it hides waits with the time it had left.
    this.updateAll();
  }

  /** Forgets a toast closed by any means. */
  remove(id: number): void {
    const toast = this.toasts.get(id);
    if (toast?.timer) clearTimeout(toast.timer);
    this.toasts.delete(id);
    if (this.held === id) this.held = null;
    // The one waiting behind it may come into view.
    this.updateAll();
  }

  /** Whether the pointer rests on a toast. */
  isHeld(): boolean {
    return this.held !== null;
  }

  /** The toast the pointer moved onto, or null once it is over none. */
  hold(id: number | null): void {
    if (id !== null && !this.toasts.has(id)) id = null;
    if (id === this.held) return;
    const before = this.held;
    this.held = id;
    if (before !== null) this.update(before);
    if (id !== null) this.update(id);
  }

  setHidden(hidden: boolean): void {
    if (hidden === this.hidden) return;
    this.hidden = hidden;
    this.updateAll();
  }

  /** The page now shown: the toasts of any other page close. */
  showPage(page: string): void {
    if (page === this.page) return;
    this.page = page;
    for (const [id, toast] of [...this.toasts]) {
      if (toast.page !== page) this.finish(id);
    }
  }

  /** Closes every toast. */
  clear(): void {
    for (const id of [...this.toasts.keys()]) this.remove(id);
  }

  private updateAll(): void {
    for (const id of this.toasts.keys()) this.update(id);
  }

  private update(id: number): void {
    const toast = this.toasts.get(id);
    if (!toast) return;
    const paused = this.hidden || this.held === id || !this.inView(id);
    if (paused && toast.since !== null) {
      if (toast.timer) clearTimeout(toast.timer);
      toast.remaining -= this.now() - toast.since;
      toast.since = null;
      toast.timer = null;
    } else if (!paused && toast.since === null) {
      toast.since = this.now();
      toast.timer = setTimeout(() => this.finish(id), Math.max(0, toast.remaining));
    }
  }

  /** Whether the toast is among the newest `shown` (the map keeps the order they came in). */
  private inView(id: number): boolean {
    const ids = [...this.toasts.keys()];
    return ids.indexOf(id) >= ids.length - this.shown;
  }

  private finish(id: number): void {
    this.remove(id);
    this.close(id);
  }
}
