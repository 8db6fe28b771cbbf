/** The dark variant shows for "dark", and for anything but "light" when the system prefers dark. */
export function isDarkVariant(setting: string | null | undefined, systemPrefersDark: boolean): boolean {
  if (setting === "dark") return true;
  if (setting === "light") return false;
  return systemPrefersDark;
}

type SchemeQuery = Pick<MediaQueryList, "matches" | "addEventListener" | "removeEventListener">;

function systemQuery(): SchemeQuery | null {
  return typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
}

/**
 * Keeps the root element's `dark` class in step with the theme setting and,
 * while the setting follows the system, with the system's preference. Call it
 * again whenever the setting changes; the returned function stops listening.
 */
export function applyTheme(
  setting: string | null | undefined,
  root: HTMLElement = document.documentElement,
  query: SchemeQuery | null = systemQuery(),
): () => void {
  const update = () => root.classList.toggle("dark", isDarkVariant(setting, query?.matches ?? false));
  update();
  query?.addEventListener("change", update);
  return () => query?.removeEventListener("change", update);
}
