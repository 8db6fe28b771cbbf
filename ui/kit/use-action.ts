import { useEffect, useRef, useState } from "react";
import { errorMessage } from "../bridge/errors";
import { failureText } from "./failure-toast";
import { notify } from "./toast";

export interface ActionOptions<K = true> {
  /**
   * Shows a failure as a toast instead of in `error`, as for an action that
   * leaves no form behind: the action that failed, in the infinitive
   * ("remover o dispositivo"), or one for each work's name; true shows the
   * failure's own text.
   */
  toast?: boolean | string | ((name: K | null) => string);
  /** Runs after each work that ended well. */
  onSuccess?: () => void;
  /** Told of each failure once it is shown, as to move the focus back to what must be retyped. */
  onError?: (failure: unknown) => void;
}

export interface Action<K> {
  /** A work is running: its button shows it and a second press does nothing. */
  busy: boolean;
  /** The name the running work was given (which row, which button); null when none runs. */
  running: K | null;
  /** The text of the last failure shown in place, until the next run. */
  error: string | null;
  /** Shows a refusal of the form's own (a rule it checks before running). */
  setError: (error: string | null) => void;
  /**
   * Runs `work` under the busy flag; ignored while another one runs. Resolves
   * true once the work ended well, false when it failed or was ignored.
   */
  run: (work: () => Promise<unknown>, name?: K) => Promise<boolean>;
}

/**
 * The write side of a screen, as `useLoad` is its read side: one save, send or
 * delete at a time, its failure shown beside the form or as a toast. Once the
 * screen went away nothing of it is set; toasts and callbacks still come.
 */
export function useAction<K = true>(options: ActionOptions<K> = {}): Action<K> {
  const { toast = false, onSuccess, onError } = options;
  const [running, setRunning] = useState<{ name: K | null } | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Read by the presses themselves: a state value would let two quick presses through.
  const active = useRef(false);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = async (work: () => Promise<unknown>, name?: K) => {
    if (active.current) return false;
    active.current = true;
    setRunning({ name: name ?? null });
    if (!toast) setError(null);
    try {
      await work();
    } catch (failure) {
      const message = errorMessage(failure);
      if (typeof toast === "string") notify.error(failureText(toast, failure));
      else if (typeof toast === "function") notify.error(failureText(toast(name ?? null), failure));
      else if (toast) notify.error(message);
      else if (mounted.current) setError(message);
      onError?.(failure);
      return false;
    } finally {
      active.current = false;
      if (mounted.current) setRunning(null);
    }
    onSuccess?.();
    return true;
  };

  return { busy: running !== null, running: running?.name ?? null, error, setError, run };
}
