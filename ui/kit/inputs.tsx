import { useState, type ComponentPropsWithRef } from "react";
import { cx } from "./cx";
import { Icon } from "./icons";

export type TextInputProps = ComponentPropsWithRef<"input">;

export function TextInput({ className, autoComplete = "off", ...rest }: TextInputProps) {
  return <input {...rest} autoComplete={autoComplete} className={cx("ts-input", className)} />;
}

export function TextArea({ className, autoComplete = "off", ...rest }: ComponentPropsWithRef<"textarea">) {
  return <textarea {...rest} autoComplete={autoComplete} className={cx("ts-input", "ts-textarea", className)} />;
}

export function SelectInput({ className, ...rest }: ComponentPropsWithRef<"select">) {
  return <select {...rest} className={cx("ts-input", "ts-select", className)} />;
}

/** A password field with its own show/hide toggle; every instance starts hidden. */
export function PasswordInput({ className, ...rest }: Omit<TextInputProps, "type">) {
  const [shown, setShown] = useState(false);
  return (
    <div className="ts-password">
      <TextInput {...rest} type={shown ? "text" : "password"} className={cx("ts-password-input", className)} />
      <button
        type="button"
        className="ts-password-toggle"
        tabIndex={-1}
        aria-label={shown ? "Ocultar" : "Mostrar"}
        onClick={() => setShown((s) => !s)}
      >
        <Icon name={shown ? "eye-off" : "eye"} />
      </button>
    </div>
  );
}
