import type { PassphraseOptions, PasswordOptions } from "../api/types";

export type GeneratorMode = "password" | "passphrase";

export interface GeneratorOptions {
  mode: GeneratorMode;
  password: PasswordOptions;
  passphrase: PassphraseOptions;
}

// The controls never leave these bounds, so the native refusals are never met.
export const lengthBounds = { min: 8, max: 64 } as const;
export const wordBounds = { min: 3, max: 10 } as const;
export const separatorMaxLength = 3;

export const defaultGeneratorOptions: GeneratorOptions = {
  mode: "password",
  password: { length: 20, uppercase: true, lowercase: true, digits: true, symbols: true, avoidAmbiguous: true },
  passphrase: { words: 5, separator: "-", capitalize: true, includeNumber: true },
};

const clampWhole = (value: number, min: number, max: number, fallback: number) =>
  Number.isFinite(value) ? Math.min(max, Math.max(min, Math.round(value))) : fallback;

export const clampLength = (value: number) => clampWhole(value, lengthBounds.min, lengthBounds.max, defaultGeneratorOptions.password.length);

export const clampWords = (value: number) => clampWhole(value, wordBounds.min, wordBounds.max, defaultGeneratorOptions.passphrase.words);

/** The separator box keeps at most three characters (code points, so an emoji is not cut in half). */
export const limitSeparator = (text: string) => Array.from(text).slice(0, separatorMaxLength).join("");

export type GeneratorRequest = { kind: "password"; options: PasswordOptions } | { kind: "passphrase"; options: PassphraseOptions };

/** What to ask the native side for in the current mode, with each option in its bounds. */
export function generatorRequest(options: GeneratorOptions): GeneratorRequest {
  if (options.mode === "password") {
    const p = options.password;
    return { kind: "password", options: { ...p, length: clampLength(p.length) } };
  }
  const p = options.passphrase;
  return { kind: "passphrase", options: { ...p, words: clampWords(p.words), separator: limitSeparator(p.separator) } };
}
