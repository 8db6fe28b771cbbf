// The workspace form: the brand's choices, the form filled from the tenant,
// its checks, and the body a save sends.
import { scalarLength, trimWhiteSpace } from "../validation/text";

export const brandColorTokens: readonly { key: string; label: string; fallback: string; dark?: true }[] = [
  { key: "primary", label: "Primária", fallback: "#465fff" },
  { key: "primaryLight", label: "Primária (clara)", fallback: "#3641f5" },
  { key: "primaryDark", label: "Primária (escura)", fallback: "#2a31d8" },
  { key: "background", label: "Fundo", fallback: "#f9fafb" },
  { key: "surface", label: "Superfície", fallback: "#ffffff" },
  { key: "surfaceDark", label: "Superfície (modo escuro)", fallback: "#1d2939", dark: true },
  { key: "surface2", label: "Fundo de campos", fallback: "#f2f4f7" },
  { key: "surfaceHover", label: "Superfície (hover)", fallback: "#f2f4f7" },
  { key: "border", label: "Borda dos campos", fallback: "#e4e7ec" },
  { key: "textMain", label: "Texto principal", fallback: "#1d2939" },
  { key: "textMuted", label: "Texto secundário", fallback: "#667085" },
];

export const defaultBrandColors: Readonly<Record<string, string>> = Object.fromEntries(brandColorTokens.map((t) => [t.key, t.fallback]));

const fontFamilies = [
  "Inter, sans-serif|Inter",
  "system-ui, sans-serif|System UI",
  "Arial, Helvetica, sans-serif|Arial",
  "Georgia, serif|Georgia",
  "'Times New Roman', serif|Times New Roman",
  "'Courier New', monospace|Courier New",
  ...[
    "Roboto",
    "Open Sans",
    "Lato",
    "Montserrat",
    "Poppins",
    "Nunito",
    "Raleway",
    "Source Sans 3",
    "PT Sans",
    "Work Sans",
    "DM Sans",
    "Fira Sans",
    "Manrope",
    "Plus Jakarta Sans",
  ].map((f) => `'${f}', sans-serif|${f}`),
  "'Playfair Display', serif|Playfair Display",
  "'Merriweather', serif|Merriweather",
  "'Oswald', sans-serif|Oswald",
  "'Bebas Neue', sans-serif|Bebas Neue",
  "'IBM Plex Sans', sans-serif|IBM Plex Sans",
  "'IBM Plex Mono', monospace|IBM Plex Mono",
];

export const fontChoices: readonly { value: string; label: string }[] = [
  { value: "", label: "Padrão (Inter)" },
  ...fontFamilies.map((entry) => {
    const [value, label] = entry.split("|");
    return { value, label };
  }),
];

export const fontSizeChoices: readonly { value: string; label: string }[] = [
  { value: "", label: "Padrão (16px)" },
  { value: "12", label: "12px — Compacto" },
  { value: "13", label: "13px — Pequeno" },
  { value: "14", label: "14px — Padrão pequeno" },
  { value: "15", label: "15px — Médio" },
  { value: "16", label: "16px — Padrão" },
  { value: "17", label: "17px — Confortável" },
  { value: "18", label: "18px — Grande" },
  { value: "20", label: "20px — Extra grande" },
];

export const brandScopes: readonly { value: string; label: string }[] = [
  { value: "app-only", label: "Apenas área logada" },
  { value: "app-and-auth", label: "Área logada + tela de login" },
  { value: "full", label: "Completo (login + landing)" },
];

export const cultureChoices: readonly { value: string; label: string }[] = [
  { value: "pt-BR", label: "Português (Brasil)" },
  { value: "en-US", label: "English (US)" },
  { value: "es", label: "Español" },
];

export type Branding = Record<string, unknown> & {
  brandName?: string | null;
  colors?: Record<string, string> | null;
  fonts?: { heading?: string | null; body?: string | null } | null;
  fontSizes?: { base?: number | null; scale?: number | null } | null;
  scope?: string | null;
  logo?: string | null;
  logoDark?: string | null;
  logoLight?: string | null;
};

export interface Tenant {
  name?: string | null;
  slug?: string | null;
  settings?: (Record<string, unknown> & { branding?: Branding | null }) | null;
}

export interface WorkspaceForm {
  name: string;
  brandName: string;
  colors: Record<string, string>;
  fontHeading: string;
  fontBody: string;
  fontSizeBase: string;
  fontSizeScale: string;
  scope: string;
}

const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

export function brandingForm(tenant: Tenant | null | undefined): WorkspaceForm {
  const b = tenant?.settings?.branding ?? {};
  const colors = Object.fromEntries(Object.entries(b.colors ?? {}).filter(([, v]) => typeof v === "string" && v !== ""));
  return {
    name: text(tenant?.name),
    brandName: text(b.brandName),
    colors,
    fontHeading: text(b.fonts?.heading),
    fontBody: text(b.fonts?.body),
    fontSizeBase: text(b.fontSizes?.base),
    fontSizeScale: text(b.fontSizes?.scale),
    scope: text(b.scope) || "app-only",
  };
}

const hexColor = /^#[0-9a-f]{6}$/i;

function numberWithin(value: string, min: number, max: number): boolean {
  const t = trimWhiteSpace(value);
  if (t === "") return true;
  const n = Number(t);
  return Number.isFinite(n) && n >= min && n <= max;
}

/** The first failing rule's message, or null when the form can be sent. */
export function checkWorkspaceForm(form: WorkspaceForm): string | null {
  const name = trimWhiteSpace(form.name);
  if (name.length === 0) return "Dê um nome ao workspace";
  if (scalarLength(name) > 255) return "Até 255 caracteres";
  if (scalarLength(trimWhiteSpace(form.brandName)) > 100) return "Nome exibido com até 100 caracteres";
  if (Object.values(form.colors).some((c) => !hexColor.test(c))) return "Use uma cor no formato #RRGGBB";
  if (scalarLength(form.fontHeading) > 100 || scalarLength(form.fontBody) > 100) return "Dados inválidos";
  if (!numberWithin(form.fontSizeBase, 10, 24)) return "Tamanho base entre 10 e 24 px";
  if (!numberWithin(form.fontSizeScale, 1, 2)) return "Escala entre 1 e 2";
  if (!brandScopes.some((s) => s.value === form.scope)) return "Dados inválidos";
  return null;
}

function onlySet<T extends Record<string, unknown>>(entries: T): T | null {
  const kept = Object.fromEntries(Object.entries(entries).filter(([, v]) => v !== "" && v !== undefined)) as T;
  return Object.keys(kept).length > 0 ? kept : null;
}

/**
 * The brand as the save sends it: the fields this form edits from the form,
 * every other field (the logos sent through the web vault, above all) as the
 * load returned it, so saving here never erases them.
 */
export function brandingPayload(form: WorkspaceForm, loaded: Branding | null | undefined): Branding {
  const number = (v: string) => (trimWhiteSpace(v) === "" ? undefined : Number(trimWhiteSpace(v)));
  return {
    ...(loaded ?? {}),
    brandName: trimWhiteSpace(form.brandName),
    colors: onlySet(form.colors),
    fonts: onlySet({ heading: form.fontHeading, body: form.fontBody }),
    fontSizes: onlySet({ base: number(form.fontSizeBase), scale: number(form.fontSizeScale) }),
    scope: form.scope,
  };
}

/** The workspace update: the other settings the load returned go back unchanged. */
export function tenantUpdate(form: WorkspaceForm, tenant: Tenant | null | undefined) {
  return { name: trimWhiteSpace(form.name), settings: { ...(tenant?.settings ?? {}), branding: brandingPayload(form, tenant?.settings?.branding) } };
}

function luminance(color: string): number {
  const m = /^#?([0-9a-f]{6})$/i.exec(color.trim());
  if (!m) return 0;
  const channel = (i: number) => {
    const s = parseInt(m[1].slice(i, i + 2), 16) / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

export function contrastRatio(a: string, b: string): number {
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}
