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

/**
 * How long a toast with a button that takes its action back ("Desfazer")
 * stays: the user has to read it, decide and bring the pointer there.
 */
export const undoDuration = 8000;

/** How a toast is counted: from when it is drawn (not when asked for), and for how long. */
export interface CountOptions {
  /** The countdown waits for `drawn`: a toast asked for while the page is busy, or before the toast area is in, loses none of its time. */
  untilDrawn?: boolean;
  /** In place of its kind's time. */
  duration?: number;
}

interface Timed {
  /** The page the toast was shown on; it goes when another page opens. */
  page: string;
  /** Time left to show, as of the last pause. */
  remaining: number;
  /** When the running countdown began, or null while it is paused. */
  since: number | null;
  timer: ReturnType<typeof setTimeout> | null;
  /** False until the toast is on the screen. */
  drawn: boolean;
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

  /** Starts the countdown of a toast just shown (or, `untilDrawn`, once it is drawn). */
  add(id: number, kind: ToastKind, options: CountOptions = {}): void {
    const remaining = options.duration ?? toastDurations[kind];
    this.toasts.set(id, { page: this.page, remaining, since: null, timer: null, drawn: !options.untilDrawn });
    // It comes in front: one it hides waits with the time it had left.
    this.updateAll();
  }

  /** The toast is on the screen: its countdown may start. */
  drawn(id: number): void {
    const toast = this.toasts.get(id);
    if (!toast || toast.drawn) return;
    toast.drawn = true;
    this.update(id);
  }

  /** True while the pointer rests on (or presses) one of the toasts. */
  holding(): boolean {
    return this.held !== null;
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
    const paused = this.hidden || this.held === id || !toast.drawn || !this.inView(id);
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
