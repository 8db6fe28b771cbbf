import { useSyncExternalStore } from "react";
import { Button } from "./Button";
import { Icon, type IconName } from "./icons";

export type ThemeSetting = "system" | "light" | "dark";

export const themeOptions: readonly { value: ThemeSetting; label: string; icon: IconName }[] = [
  { value: "system", label: "Sistema", icon: "sun-moon" },
  { value: "light", label: "Claro", icon: "sun" },
  { value: "dark", label: "Escuro", icon: "moon" },
];

function current(theme: string | null | undefined) {
  return { option: themeOptions.find((o) => o.value === theme) ?? themeOptions[0]! };
}

const darkQuery = () => (typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null);

/** Whether the desktop asks for dark colours, kept up to date. */
function useSystemDark(): boolean {
  return useSyncExternalStore(
    (changed) => {
      const query = darkQuery();
      query?.addEventListener("change", changed);
      return () => query?.removeEventListener("change", changed);
    },
    () => darkQuery()?.matches ?? false,
  );
}

/**
 * The setting a press on the toggle picks: the next one in the order
 * Sistema, Claro, Escuro whose colours differ from those shown now, so a
 * press always changes what the user sees (on a light desktop "Sistema" and
 * "Claro" look alike). A value outside the three counts as "Sistema".
 */
export function nextTheme(theme: string | null | undefined, systemDark: boolean): ThemeSetting {
  const at = Math.max(
    0,
    themeOptions.findIndex((o) => o.value === theme),
  );
  const dark = (setting: ThemeSetting) => (setting === "system" ? systemDark : setting === "dark");
  const shown = dark(themeOptions[at]!.value);
  for (let step = 1; step < themeOptions.length; step += 1) {
    const next = themeOptions[(at + step) % themeOptions.length]!.value;
    if (dark(next) !== shown) return next;
  }
  return themeOptions[at]!.value;
}

export function ThemeToggle({ theme, onPick }: { theme: string | null | undefined; onPick: (t: ThemeSetting) => void }) {
  const { option } = current(theme);
  const systemDark = useSystemDark();
  const target = themeOptions.find((o) => o.value === nextTheme(theme, systemDark))!;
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
