// Base32 as authenticator keys use it (RFC 4648 alphabet, no padding), and the
// URL-safe Base64 that batch exports carry.

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

/** Drops every white-space character, then trailing "=", then upper-cases. */
export function normalizeBase32(text: string): string {
  return text.replace(/\s+/gu, "").replace(/=+$/u, "").toUpperCase();
}

export function isBase32(text: string): boolean {
  return /^[A-Z2-7]+$/u.test(normalizeBase32(text));
}

export function encodeBase32(bytes: Uint8Array): string {
  let out = "";
  let buffer = 0;
  let bits = 0;
  for (const byte of bytes) {
    buffer = ((buffer << 8) | byte) & 0xffff;
    bits += 8;
    while (bits >= 5) {
      out += ALPHABET[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += ALPHABET[(buffer << (5 - bits)) & 31];
  return out;
}

export const base64Message = "Os dados do QR Code não estão em Base64 válido";

/** URL-safe or standard Base64, padding optional, ASCII white space ignored. */
export function decodeBase64Url(text: string): Uint8Array {
  let standard = text
    .replace(/[\t\n\f\r ]+/gu, "")
    .replace(/-/gu, "+")
    .replace(/_/gu, "/");
  while (standard.length % 4 !== 0) standard += "=";
  if (!/^[A-Za-z0-9+/]*={0,2}$/u.test(standard)) throw new Error(base64Message);
  let binary: string;
  try {
    binary = atob(standard);
  } catch {
    throw new Error(base64Message);
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
