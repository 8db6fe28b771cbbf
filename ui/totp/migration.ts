import { decodeBase64Url, encodeBase32 } from "./base32";
import { emptyToNull, type TotpAlgorithm, type TotpEntry } from "./entry";

// A small reader of the Protocol Buffers wire format, enough for the batch
// export of authenticator apps: a payload of repeated account messages.

export interface VarintRead {
  value: number;
  next: number;
}

/** Unsigned value from the low 32 bits; at most ten bytes. */
export function readVarint(bytes: Uint8Array, position: number): VarintRead {
  let value = 0;
  for (let i = 0; i < 10; i += 1) {
    const at = position + i;
    if (at >= bytes.length) throw new Error("varint truncated");
    const byte = bytes[at];
    const shift = 7 * i;
    if (shift < 32) value |= (byte & 0x7f) << shift;
    if ((byte & 0x80) === 0) return { value: value >>> 0, next: at + 1 };
  }
  throw new Error("varint overflow");
}

type FieldVisitor = (field: number, wireType: number, read: { varint?: number; bytes?: Uint8Array }) => void;

class UnknownWireType extends Error {
  constructor(readonly wireType: number) {
    super(`Wire type desconhecido: ${wireType}`);
  }
}

// Walks the fields of one message; a skip past the end simply ends the walk.
function readFields(bytes: Uint8Array, visit: FieldVisitor): void {
  let pos = 0;
  while (pos < bytes.length) {
    const tag = readVarint(bytes, pos);
    pos = tag.next;
    const field = tag.value >>> 3;
    const wireType = tag.value & 7;
    switch (wireType) {
      case 0: {
        const read = readVarint(bytes, pos);
        pos = read.next;
        visit(field, wireType, { varint: read.value });
        break;
      }
      case 1:
        pos += 8;
        break;
      case 2: {
        const length = readVarint(bytes, pos);
        const end = Math.min(bytes.length, length.next + length.value);
        visit(field, wireType, { bytes: bytes.subarray(length.next, end) });
        pos = length.next + length.value;
        break;
      }
      case 5:
        pos += 4;
        break;
      default:
        throw new UnknownWireType(wireType);
    }
  }
}

const utf8 = new TextDecoder("utf-8");

/** One account message, or null when it is not a usable TOTP account. */
export function parseMigrationEntry(bytes: Uint8Array): TotpEntry | null {
  let secret: Uint8Array | null = null;
  let name = "";
  let issuerField = "";
  let algorithmCode = 1;
  let digitsCode = 1;
  let typeCode = 2;
  try {
    readFields(bytes, (field, wireType, read) => {
      if (wireType === 2 && read.bytes) {
        if (field === 1) secret = read.bytes;
        else if (field === 2) name = utf8.decode(read.bytes);
        else if (field === 3) issuerField = utf8.decode(read.bytes);
      } else if (wireType === 0 && read.varint !== undefined) {
        if (field === 4) algorithmCode = read.varint;
        else if (field === 5) digitsCode = read.varint;
        else if (field === 6) typeCode = read.varint;
      }
    });
  } catch {
    return null;
  }
  const key = secret as Uint8Array | null;
  if (typeCode !== 2 || !key || key.length === 0) return null;
  const algorithm: TotpAlgorithm = algorithmCode === 2 ? "SHA256" : algorithmCode === 3 ? "SHA512" : "SHA1";
  let issuer = emptyToNull(issuerField);
  let accountName = emptyToNull(name);
  if (!issuer && name.includes(":")) {
    const colon = name.indexOf(":");
    issuer = emptyToNull(name.slice(0, colon).trim());
    accountName = emptyToNull(name.slice(colon + 1).trim());
  }
  return {
    type: "totp",
    label: name,
    issuer,
    accountName,
    secret: encodeBase32(key),
    algorithm,
    digits: digitsCode === 2 ? 8 : 6,
    period: 30,
  };
}

/** Every TOTP account of an otpauth-migration:// address, in payload order. */
export function parseMigrationAddress(text: string): TotpEntry[] {
  const trimmed = text.trim();
  if (!trimmed.toLowerCase().startsWith("otpauth-migration://")) {
    throw new Error("Não é uma URI de migração (otpauth-migration://)");
  }
  const data = queryOf(trimmed).get("data");
  if (!data) throw new Error("URI de migração sem parâmetro 'data'");
  const payload = decodeBase64Url(data);
  const entries: TotpEntry[] = [];
  readFields(payload, (field, wireType, read) => {
    if (field === 1 && wireType === 2 && read.bytes) {
      const entry = parseMigrationEntry(read.bytes);
      if (entry) entries.push(entry);
    }
  });
  if (entries.length === 0) throw new Error("Nenhuma conta TOTP encontrada na migração.");
  return entries;
}

/** The query of an address in form decoding; a text that is no address fails in Portuguese. */
export function queryOf(address: string): URLSearchParams {
  try {
    return new URL(address).searchParams;
  } catch {
    throw new Error("Endereço do QR Code inválido");
  }
}
