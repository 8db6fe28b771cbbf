import { useId, type ReactNode } from "react";

export type FieldProps = {
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  /** Draws the control with the id its label points at. */
  children: (id: string) => ReactNode;
};

export function Field({ label, hint, error, children }: FieldProps) {
  const id = useId();
  return (
    <div className="ts-field">
      <label htmlFor={id} className="ts-field-label">
        {label}
      </label>
      {children(id)}
      {error ? (
        <p role="alert" className="ts-field-error">
          {error}
        </p>
      ) : hint ? (
        <p className="ts-field-hint">{hint}</p>
      ) : null}
    </div>
  );
}
