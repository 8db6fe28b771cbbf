import { useState } from "react";

export interface Refusal {
  /** The message to show, or null once it no longer holds. */
  refusal: string | null;
  /** Shows a refusal of the values as they are now (a rule's or a failed save's). */
  refuse: (message: string) => void;
  clear: () => void;
}

/**
 * A form's refusal notice that goes once the user corrects what it is about:
 * it stays while the values are those refused, or while they still fail the
 * form's check with the same message; any other edit drops it.
 */
export function useRefusal<T>(values: T, check: (values: T) => string | null): Refusal {
  const [refused, setRefused] = useState<{ message: string; values: T } | null>(null);
  const holds = refused !== null && (refused.values === values || check(values) === refused.message);
  return {
    refusal: holds ? refused.message : null,
    refuse: (message) => setRefused({ message, values }),
    clear: () => setRefused(null),
  };
}
