import { Button } from "./Button";
import { Icon, type IconName } from "./icons";

export type ThemeSetting = "system" | "light" | "dark";

export const themeOptions: readonly { value: ThemeSetting; label: string; icon: IconName }[] = [
  { value: "system", label: "Sistema", icon: "sun-moon" },
  { value: "light", label: "Claro", icon: "sun" },
  { value: "dark", label: "Escuro", icon: "moon" },
];

function current(theme: string | null | undefined) {
  const i = themeOptions.findIndex((o) => o.value === theme);
  return i < 0 ? { option: themeOptions[0]!, next: themeOptions[0]! } : { option: themeOptions[i]!, next: themeOptions[(i + 1) % 3]! };
}

export function ThemeToggle({ theme, onPick }: { theme: string | null | undefined; onPick: (t: ThemeSetting) => void }) {
  const { option, next } = current(theme);
  // A value outside the three shows as the first option, and moves to "system".
  const target = themeOptions.some((o) => o.value === theme) ? next : themeOptions[0]!;
  return (
    <Button
      type="button"
      variant="outline"
      size="icon"
      aria-label={`Tema: ${option.label}. Mudar para ${target.label}`}
      title={`Tema: ${option.label} (clique para ${target.label.toLowerCase()})`}
      onClick={() => onPick(target.value)}
    >
      <Icon name={option.icon} />
    </Button>
  );
}

export function ThemePicker({ theme, onPick }: { theme: string | null | undefined; onPick: (t: ThemeSetting) => void }) {
  const { option } = current(theme);
  return (
    <div className="ts-theme-picker">
      <div className="ts-section-heading">Tema</div>
      <div role="radiogroup" aria-label="Tema" className="ts-theme-track">
        {themeOptions.map((o) => (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={o.value === option.value}
            className="ts-theme-option"
            onClick={() => onPick(o.value)}
          >
            <Icon name={o.icon} />
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}
