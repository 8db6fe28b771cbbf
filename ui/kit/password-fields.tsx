// The labelled password fields: one with its show/hide toggle, and the
// pair that sets a new password (strength shown under the first).
import type { ReactNode } from "react";
import { StrengthMeter } from "./containers";
import { Field } from "./Field";
import { strengthScore } from "./format";
import { PasswordInput, type TextInputProps } from "./inputs";

export type PasswordFieldProps = Omit<TextInputProps, "type" | "id" | "value" | "onChange"> & {
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  value: string;
  onValueChange(value: string): void;
};

/** A labelled password field, hidden until its toggle shows it. */
export function PasswordField({ label, hint, error, value, onValueChange, ...input }: PasswordFieldProps) {
  return (
    <Field label={label} hint={hint} error={error}>
      {(id, aria) => <PasswordInput id={id} {...aria} {...input} value={value} onChange={(e) => onValueChange(e.target.value)} />}
    </Field>
  );
}

export type NewPasswordFieldsProps = {
  label: ReactNode;
  hint?: ReactNode;
  confirmLabel: ReactNode;
  password: string;
  confirm: string;
  onPasswordChange(value: string): void;
  onConfirmChange(value: string): void;
};

/** A new password and its confirmation, the strength of the first shown once it is typed. */
export function NewPasswordFields(props: NewPasswordFieldsProps) {
  const { password, confirm } = props;
  return (
    <>
      <PasswordField label={props.label} hint={props.hint} required value={password} onValueChange={props.onPasswordChange} />
      {/* The meter's room is held before anything is typed: the fields below never move under the pointer. */}
      <div className="ts-meter-slot">{password !== "" && <StrengthMeter score={strengthScore(password)} />}</div>
      <PasswordField label={props.confirmLabel} required value={confirm} onValueChange={props.onConfirmChange} />
    </>
  );
}
