export type SwitchProps = { checked: boolean; onChange: (checked: boolean) => void; label: string; disabled?: boolean };

/** Shows `checked` and asks for the opposite; it never flips by itself. */
export function Switch({ checked, onChange, label, disabled }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className="ts-switch"
      onClick={() => onChange(!checked)}
    >
      <span className="ts-switch-knob" />
    </button>
  );
}
