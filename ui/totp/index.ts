export { normalizeBase32, isBase32, encodeBase32, decodeBase64Url } from "./base32";
export { type TotpEntry, type TotpAlgorithm, totpAlgorithms } from "./entry";
export { readVarint, parseMigrationAddress, parseMigrationEntry } from "./migration";
export { parseOtpauthAddress, parseTotpQrText, buildOtpauthAddress, storedTotpFromEntry, totpEntryFromStored } from "./otpauth";
export { totpFormSchema, entryFromForm, formFromEntry, type TotpForm, type ValidTotpForm } from "./form";
export { useSecondClock, subscribeSecond, secondsLeft, atPeriodBoundary, currentSecond } from "./clock";
// The QR reader (./qr and the scanners) is left out: it loads with its tab.
export { type ScannerProps } from "./CameraScanner";
export { TotpAddDialog, type TotpAddDialogProps } from "./TotpAddDialog";
export { AuthenticatorView, authenticatorItemFromEntry } from "./AuthenticatorView";
