import { useId, type ReactNode } from "react";
import { Sentence } from "./containers";

/** Attributes that tie the control to the field's message; spread them on the control. */
export type FieldControlProps = { "aria-describedby"?: string; "aria-invalid"?: true };

export type FieldProps = {
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  /** Draws the control with the id its label points at (and, optionally, the message's attributes). */
  children: (id: string, aria: FieldControlProps) => ReactNode;
};

export function Field({ label, hint, error, children }: FieldProps) {
  const id = useId();
  const messageId = `${id}-message`;
  const message = error ? (
    <p id={messageId} role="alert" className="ts-field-error">
      {error}
    </p>
  ) : hint ? (
    <p id={messageId} className="ts-field-hint">
      <Sentence text={hint} />
    </p>
  ) : null;
  const aria: FieldControlProps = {
    ...(message ? { "aria-describedby": messageId } : {}),
    ...(error ? { "aria-invalid": true } : {}),
  };
  return (
    <div className="ts-field">
      <label htmlFor={id} className="ts-field-label">
        {label}
      </label>
      {children(id, aria)}
      {message}
    </div>
  );
}
