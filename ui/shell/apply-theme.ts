export const DARK_QUERY = "(prefers-color-scheme: dark)";

/**
 * Keeps the class "dark" on the document's root element in step with the
 * theme: "dark", "light", or anything else (normally "system") following the
 * system's colour scheme live. Returns the function that stops following it.
 */
export function applyTheme(theme: string | undefined, root: HTMLElement = document.documentElement): () => void {
  const query = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  const apply = () => {
    const dark = theme === "dark" || (theme !== "light" && (query?.matches ?? false));
    root.classList.toggle("dark", dark);
  };
  apply();
  query?.addEventListener("change", apply);
  return () => query?.removeEventListener("change", apply);
}
