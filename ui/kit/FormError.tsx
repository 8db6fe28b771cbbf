import { useEffect, useRef } from "react";
import { Notice } from "./containers";

/**
 * A form's refusal shown in place: announced as it appears, and scrolled into
 * view, since the notice often sits below the fields the user just left and a
 * press that answers with nothing visible reads as a press that did nothing.
 */
export function FormError({ error, className }: { error: string | null; className?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (error) ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [error]);
  if (!error) return null;
  return (
    <Notice ref={ref} tone="danger" role="alert" className={className}>
      {error}
    </Notice>
  );
}
