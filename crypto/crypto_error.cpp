/*
 * Turns a CryptoError into its two texts: message() for display and debug() for logs. Both start
 * from the kind and add a payload only where that kind carries one, the number for two kinds and
 * the text for four. A kind added to the enum needs a case in both switches and, if it has a
 * payload, a place in has_number or has_text, or the log shows its bare name.
 */
#include "crypto/crypto_error.h"

namespace tessary::crypto {

namespace {

const char* kind_name(CryptoErrorKind kind) {
  switch (kind) {
    case CryptoErrorKind::NotEncString: return "NotEncString";
    case CryptoErrorKind::UnsupportedType: return "UnsupportedType";
    case CryptoErrorKind::InvalidBase64: return "InvalidBase64";
    case CryptoErrorKind::InvalidMac: return "InvalidMac";
    case CryptoErrorKind::MissingMac: return "MissingMac";
    case CryptoErrorKind::DecryptionFailed: return "DecryptionFailed";
    case CryptoErrorKind::InvalidKeyLength: return "InvalidKeyLength";
    case CryptoErrorKind::InvalidUtf8: return "InvalidUtf8";
    case CryptoErrorKind::UnsupportedKdf: return "UnsupportedKdf";
    case CryptoErrorKind::InvalidKdf: return "InvalidKdf";
    case CryptoErrorKind::InvalidRecoveryCode: return "InvalidRecoveryCode";
    case CryptoErrorKind::Rsa: return "Rsa";
    case CryptoErrorKind::Internal: return "Internal";
  }
  // With no default label, a compiler can warn about a kind the switch leaves out; this return
  // catches values outside the enumerators.
  return "Unknown";
}

bool has_number(CryptoErrorKind kind) {
  return kind == CryptoErrorKind::UnsupportedType || kind == CryptoErrorKind::InvalidKeyLength;
}

bool has_text(CryptoErrorKind kind) {
  return kind == CryptoErrorKind::UnsupportedKdf || kind == CryptoErrorKind::InvalidKdf ||
         kind == CryptoErrorKind::Rsa || kind == CryptoErrorKind::Internal;
}

}  // namespace

std::string CryptoError::message() const {
  // Formatted for whatever kind is held; kinds without a number have 0 here and don't use it.
  const std::string n = std::to_string(number_);
  switch (kind_) {
    case CryptoErrorKind::NotEncString: return "valor não é um EncString";
    case CryptoErrorKind::UnsupportedType: return "tipo de EncString não suportado: " + n;
    case CryptoErrorKind::InvalidBase64: return "base64 inválido";
    case CryptoErrorKind::InvalidMac: return "MAC inválido (chave errada ou dado adulterado)";
    case CryptoErrorKind::MissingMac: return "MAC ausente";
    case CryptoErrorKind::DecryptionFailed: return "falha ao decifrar";
    case CryptoErrorKind::InvalidKeyLength: return "tamanho de chave inválido: " + n + " bytes";
    case CryptoErrorKind::InvalidUtf8: return "UTF-8 inválido no texto decifrado";
    case CryptoErrorKind::UnsupportedKdf: return "KDF não suportado: " + text_;
    case CryptoErrorKind::InvalidKdf: return "parâmetros de KDF inválidos: " + text_;
    case CryptoErrorKind::InvalidRecoveryCode: return "código de recuperação inválido";
    case CryptoErrorKind::Rsa: return "erro RSA: " + text_;
    case CryptoErrorKind::Internal: return "falha interna de criptografia: " + text_;
  }
  return "erro de criptografia";
}

std::string CryptoError::debug() const {
  std::string out = kind_name(kind_);
  // No kind is in both has_number and has_text, so at most one pair of parentheses follows the
  // name.
  if (has_number(kind_)) out += "(" + std::to_string(number_) + ")";
  if (has_text(kind_)) out += "(\"" + text_ + "\")";
  return out;
}

}  // namespace tessary::crypto
