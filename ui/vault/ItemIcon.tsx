import { Timer } from "lucide-react";
import { useEffect, useState } from "react";
import { Icon, cx, type IconName } from "../kit";
import { siteIconStore, useSiteIconStore } from "../stores/site-icons";
import { useStatusStore } from "../stores/status";
import { readableInk } from "../theme";
import "./ItemIcon.css";

const LOGIN_TYPE = 1;

const typeGlyphs: Readonly<Record<number, IconName>> = { 2: "sticky-note", 3: "credit-card", 4: "id-card" };

export const initialsPalette = ["#1d2939", "#3641f5", "#0c7946", "#b54708", "#c4320a", "#344054", "#5d6b79", "#6941c6", "#026aa2"] as const;

const schemePrefix = /^[a-z][a-z0-9+.-]*:\/\//i;

/** The host a login's site icon is asked for: lower case, without a leading "www."; null when there is none. */
export function hostOfUri(uri: string | null | undefined): string | null {
  if (!uri) return null;
  const address = schemePrefix.test(uri) ? uri : `https://${uri}`;
  let hostname: string;
  try {
    hostname = new URL(address).hostname;
  } catch {
    return null;
  }
  const host = hostname.startsWith("www.") ? hostname.slice(4) : hostname;
  return host === "" ? null : host;
}

/** One or two characters for a name's avatar: the first letters of two words, or the first two of one. */
export function iconInitials(name: string): string {
  const words = name
    .replace(/[^\p{L}\p{N}\s]/gu, " ")
    .trim()
    .split(/\s+/)
    .filter(Boolean);
  if (words.length === 0) return "?";
  const picked = words.length >= 2 ? Array.from(words[0]!)[0]! + Array.from(words[1]!)[0]! : Array.from(words[0]!).slice(0, 2).join("");
  return picked.toLocaleUpperCase("pt-BR");
}

/** A stable palette colour for a name, the same whatever its letter case. */
export function iconColor(name: string): string {
  const text = name.toLowerCase();
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return initialsPalette[h % initialsPalette.length]!;
}

/** The square's colour and the ink that reads on it; written inline, so no page-wide rule can recolour one without the other. */
export function initialsStyle(name: string): { background: string; color: string } {
  const background = iconColor(name);
  return { background, color: readableInk(background) };
}

export type ItemIconSize = "md" | "lg";

export interface ItemIconProps {
  type: number;
  name: string;
  host?: string | null;
  /** "lg" for the detail header; lists use the default square. */
  size?: ItemIconSize;
}

/** The square avatar of an item: a login's site icon or initials, else its type's glyph. Decoration only. */
export function ItemIcon({ type, name, host, size = "md" }: ItemIconProps) {
  const showIcons = useStatusStore((s) => s.status?.settings?.showIcons ?? true);
  const wantsIcon = type === LOGIN_TYPE && !!host && showIcons;
  const icon = useSiteIconStore((s) => (wantsIcon && host ? s.icons[host] : undefined));
  // The image that failed to draw here; another image (or another avatar) tries again.
  const [failed, setFailed] = useState<string | null>(null);

  useEffect(() => {
    if (wantsIcon && host) siteIconStore.getState().request(host);
  }, [wantsIcon, host]);

  const sizeClass = `ts-avatar-${size}`;
  if (type === LOGIN_TYPE) {
    if (wantsIcon && icon && icon !== failed) {
      return (
        <span className={cx("ts-avatar", "ts-avatar-site", sizeClass)} aria-hidden="true">
          <img src={icon} alt="" draggable={false} onError={() => setFailed(icon)} />
        </span>
      );
    }
    // Drawn by the style sheet from the attribute, so the initials never join
    // the text of the row around the avatar (its name, find-in-page).
    return (
      <span
        className={cx("ts-avatar", "ts-avatar-initials", sizeClass)}
        style={initialsStyle(name)}
        data-initials={iconInitials(name)}
        aria-hidden="true"
      />
    );
  }
  const glyph = typeGlyphs[type];
  const glyphSize = size === "lg" ? 22 : 18;
  return (
    <span className={cx("ts-avatar", "ts-avatar-glyph", sizeClass)} aria-hidden="true">
      {type === 5 ? <Timer size={glyphSize} aria-hidden focusable={false} /> : <Icon name={glyph ?? "key"} size={glyphSize} />}
    </span>
  );
}
