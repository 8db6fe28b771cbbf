import type { ComponentPropsWithRef } from "react";
import { cx } from "./cx";
import { Icon } from "./icons";

export type ButtonVariant = "primary" | "outline" | "ghost" | "danger";
export type ButtonSize = "md" | "sm" | "icon";

export type ButtonProps = ComponentPropsWithRef<"button"> & {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
};

export function Button({ variant = "primary", size = "md", loading = false, disabled, className, children, ...rest }: ButtonProps) {
  return (
    <button
      {...rest}
      className={cx("ts-btn", `ts-btn-${variant}`, `ts-btn-${size}`, className)}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
    >
      {loading && <Icon name="loader-circle" className="ts-spin" />}
      {children}
    </button>
  );
}
