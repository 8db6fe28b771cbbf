import { isBase32, normalizeBase32 } from "./base32";
import { algorithmFromText, emptyToNull, type TotpEntry } from "./entry";
import { parseMigrationAddress, queryOf } from "./migration";

const positiveWhole = (text: string | null, fallback: number): number => {
  if (text == null || text === "") return fallback;
  const value = Number(text);
  return Number.isInteger(value) && value > 0 ? value : fallback;
};

/** One otpauth://totp/ address. */
export function parseOtpauthAddress(text: string): TotpEntry {
  const trimmed = text.trim();
  if (!trimmed.toLowerCase().startsWith("otpauth://totp/")) {
    throw new Error("Não é uma URI TOTP válida (otpauth://totp/...)");
  }
  let label: string;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    throw new Error("Endereço do QR Code inválido");
  }
  try {
    label = decodeURIComponent(url.pathname.replace(/^\/+/u, ""));
  } catch {
    throw new Error("O nome da conta no QR Code tem codificação inválida");
  }
  const query = queryOf(trimmed);
  const issuerParam = emptyToNull(query.get("issuer"));
  let issuer: string | null;
  let accountName: string | null;
  const colon = label.indexOf(":");
  if (colon >= 0) {
    accountName = emptyToNull(label.slice(colon + 1).trim());
    issuer = issuerParam ?? emptyToNull(label.slice(0, colon).trim());
  } else {
    accountName = emptyToNull(label);
    issuer = issuerParam;
  }
  const secret = query.get("secret");
  if (!secret) throw new Error("QR Code sem campo 'secret'");
  if (!isBase32(secret)) throw new Error("Secret do QR não é Base32 válido");
  return {
    type: "totp",
    label,
    issuer,
    accountName,
    secret: normalizeBase32(secret),
    algorithm: algorithmFromText(query.get("algorithm")),
    digits: positiveWhole(query.get("digits"), 6),
    period: positiveWhole(query.get("period"), 30),
  };
}

/** Dispatches the text of a QR code to the parser of its kind. */
export function parseTotpQrText(text: string): TotpEntry[] {
  const probe = text.trim().toLowerCase();
  if (probe.startsWith("otpauth-migration://")) return parseMigrationAddress(text);
  if (probe.startsWith("otpauth://totp/")) return [parseOtpauthAddress(text)];
  if (probe.startsWith("otpauth://hotp/")) throw new Error("Tokens HOTP ainda não são suportados. Use TOTP.");
  throw new Error("QR Code não contém uma URI otpauth válida.");
}

export function buildOtpauthAddress(
  issuer: string | null,
  accountName: string | null,
  secret: string,
  algorithm?: string | null,
  digits?: number | null,
  period?: number | null,
): string {
  const label = `${encodeURIComponent(issuer ?? "")}:${encodeURIComponent(accountName ?? "")}`;
  const query = new URLSearchParams([
    ["secret", normalizeBase32(secret)],
    ["issuer", issuer ?? ""],
    ["algorithm", algorithm || "SHA1"],
    ["digits", String(digits ?? 6)],
    ["period", String(period ?? 30)],
  ]);
  return `otpauth://totp/${label}?${query.toString()}`;
}

/** What a login stores: the bare secret for the common defaults without names, else a full address. */
export function storedTotpFromEntry(entry: TotpEntry): string {
  const plain = entry.algorithm === "SHA1" && entry.digits === 6 && entry.period === 30 && !entry.issuer && !entry.accountName;
  if (plain) return entry.secret;
  return buildOtpauthAddress(entry.issuer, entry.accountName, entry.secret, entry.algorithm, entry.digits, entry.period);
}

/** Form fields from a login's stored value; nothing when it is empty or an address that does not read. */
export function totpEntryFromStored(value: string | null | undefined): Partial<TotpEntry> {
  if (!value) return {};
  if (value.trim().toLowerCase().startsWith("otpauth://")) {
    try {
      return parseTotpQrText(value)[0] ?? {};
    } catch {
      return {};
    }
  }
  return { secret: value };
}
