export type TotpAlgorithm = "SHA1" | "SHA256" | "SHA512";

export const totpAlgorithms: readonly TotpAlgorithm[] = ["SHA1", "SHA256", "SHA512"];

/** One authenticator account as read from an address, a QR code or the manual form. */
export interface TotpEntry {
  type: "totp";
  label: string;
  issuer: string | null;
  accountName: string | null;
  /** Normalised Base32: A–Z and 2–7, no spaces, no padding. */
  secret: string;
  algorithm: TotpAlgorithm;
  digits: number;
  period: number;
}

export function algorithmFromText(text: string | null | undefined): TotpAlgorithm {
  const upper = (text ?? "").toUpperCase();
  return upper === "SHA256" || upper === "SHA512" ? upper : "SHA1";
}

export const emptyToNull = (text: string | null | undefined): string | null => (text ? text : null);
