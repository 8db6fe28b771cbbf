// The reference one-time codes the scenarios check the page against:
// RFC 4648 Base32, RFC 4226 HOTP and RFC 6238 TOTP, checked against the
// RFC's own appendix when loaded.
import { createHmac } from "node:crypto";

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

export function base32Decode(text) {
  const bytes = [];
  let bits = 0;
  let value = 0;
  for (const ch of text.replace(/[\s=]/g, "").toUpperCase()) {
    const index = alphabet.indexOf(ch);
    if (index < 0) throw new Error(`not Base32: ${ch}`);
    value = (value << 5) | index;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push((value >>> bits) & 0xff);
    }
  }
  return Buffer.from(bytes);
}

/** RFC 4226's HOTP value of a counter. */
export function hotp(key, counter, digits = 6, algorithm = "sha1") {
  const message = Buffer.alloc(8);
  message.writeBigUInt64BE(BigInt(counter));
  const mac = createHmac(algorithm, key).update(message).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const binary = mac.readUInt32BE(offset) & 0x7fffffff;
  return String(binary % 10 ** digits).padStart(digits, "0");
}

/** RFC 6238's code of a Base32 secret at a time in milliseconds. */
export const totpAt = (secret, ms, { period = 30, digits = 6, algorithm = "sha1" } = {}) =>
  hotp(base32Decode(secret), Math.floor(ms / 1000 / period), digits, algorithm);

// The reference computation checked against the appendix of RFC 6238 before it judges the page.
{
  const seed = Buffer.from("12345678901234567890").toString("hex");
  const key = Buffer.from(seed, "hex");
  for (const [seconds, code] of [
    [59, "94287082"],
    [1111111109, "07081804"],
    [2000000000, "69279037"],
  ]) {
    const found = hotp(key, Math.floor(seconds / 30), 8, "sha1");
    if (found !== code) throw new Error(`the RFC 6238 reference is wrong at ${seconds}: ${found}`);
  }
}
