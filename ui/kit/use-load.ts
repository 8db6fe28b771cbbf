import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorMessage } from "../bridge/errors";

export interface LoadOptions<T> {
  /** Keep showing the last answer (and its failure) while other inputs load, instead of none. */
  keep?: boolean;
  /** Builds what is kept from the answer shown before and the one just come. */
  merge?: (shown: T | null, fresh: T) => T;
  /** Told of each failure still meant for the screen, as for a toast. */
  onError?: (message: string) => void;
}

export interface Loaded<T> {
  /** The last answer for these inputs; a failed reload leaves the one before. */
  data: T | null;
  /** The text of the last failure, until an answer comes. */
  error: string | null;
  /** A load for these inputs has not answered yet. */
  loading: boolean;
  /** Asks again with the same inputs. */
  reload: () => void;
  /** Changes what was loaded, as an edit does, until the next answer; nothing before the first. */
  update: (change: (data: T) => T) => void;
  /** Puts in what a save answered, as if loaded. */
  set: (data: T) => void;
}

interface Answer<T> {
  key: string;
  round: number;
  data: T | null;
  error: string | null;
}

/**
 * Loads what a screen shows, again whenever `key` changes or `reload` is
 * called; a null key loads nothing. Answers for inputs the screen no longer
 * shows, or that come after it went away, are dropped.
 */
export function useLoad<T>(load: () => Promise<T>, key: string | null, options: LoadOptions<T> = {}): Loaded<T> {
  const { keep = false, merge, onError } = options;
  const [round, setRound] = useState(0);
  const [answer, setAnswer] = useState<Answer<T> | null>(null);
  // The newest closures, for the effect that only runs when the inputs change.
  const latest = useRef({ load, merge, keep, onError });
  useLayoutEffect(() => {
    latest.current = { load, merge, keep, onError };
  });

  useEffect(() => {
    if (key === null) return;
    let live = true;
    const { load: run, keep: keeping } = latest.current;
    const shownOf = (old: Answer<T> | null) => (old && (keeping || old.key === key) ? old.data : null);
    run().then(
      (fresh) => {
        if (!live) return;
        const { merge: merged } = latest.current;
        setAnswer((old) => ({ key, round, data: merged ? merged(shownOf(old), fresh) : fresh, error: null }));
      },
      (failure: unknown) => {
        if (!live) return;
        const error = errorMessage(failure);
        setAnswer((old) => ({ key, round, data: shownOf(old), error }));
        latest.current.onError?.(error);
      },
    );
    return () => {
      live = false;
    };
  }, [key, round]);

  const reload = useCallback(() => setRound((n) => n + 1), []);
  const update = useCallback(
    (change: (data: T) => T) => setAnswer((old) => (old && old.data !== null ? { ...old, data: change(old.data) } : old)),
    [],
  );
  const set = (data: T) => {
    // A reload under way stays under way.
    if (key !== null) setAnswer((old) => ({ key, round: old?.key === key ? old.round : round, data, error: null }));
  };
  const shown = answer !== null && key !== null && (keep || answer.key === key);
  return {
    data: shown ? answer.data : null,
    error: shown ? answer.error : null,
    loading: key !== null && (answer === null || answer.key !== key || answer.round !== round),
    reload,
    update,
    set,
  };
}
