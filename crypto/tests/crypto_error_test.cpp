/*
 * Pins down how CryptoError appears to its callers: the kind a factory gives, the number behind
 * that kind, the message text and the debug text. One table holds a row per error and a single
 * loop checks those four properties on each row; the later tests cover number formatting and
 * equality. Messages are in Portuguese and compared whole, so a change of wording or accent fails
 * here.
 */
#include "crypto/crypto_error.h"

#include <gtest/gtest.h>

namespace tessary::crypto {
namespace {

struct ErrorCase {
  CryptoError error;
  CryptoErrorKind kind;
  // Expected integer value of the kind, from 0 for NotEncString to 12 for Internal. Reordering the
  // enumerators, or inserting one before the last, shifts these numbers and fails the test.
  int order;
  const char* message;
  // Debug form: a number field stands bare in the parentheses, as in UnsupportedType(3), while a
  // text field is quoted, as in InvalidKdf("KdfMemory ausente"). It also labels the row when a
  // check of kind or order fails.
  const char* debug;
};

TEST(CryptoError, EveryKindHasItsOrderTextAndDebugForm) {
  const ErrorCase cases[] = {
      {CryptoError::not_enc_string(), CryptoErrorKind::NotEncString, 0, "valor não é um EncString", "NotEncString"},
      {CryptoError::unsupported_type(3), CryptoErrorKind::UnsupportedType, 1, "tipo de EncString não suportado: 3",
       "UnsupportedType(3)"},
      {CryptoError::invalid_base64(), CryptoErrorKind::InvalidBase64, 2, "base64 inválido", "InvalidBase64"},
      {CryptoError::invalid_mac(), CryptoErrorKind::InvalidMac, 3, "MAC inválido (chave errada ou dado adulterado)",
       "InvalidMac"},
      {CryptoError::missing_mac(), CryptoErrorKind::MissingMac, 4, "MAC ausente", "MissingMac"},
      {CryptoError::decryption_failed(), CryptoErrorKind::DecryptionFailed, 5, "falha ao decifrar", "DecryptionFailed"},
      {CryptoError::invalid_key_length(48), CryptoErrorKind::InvalidKeyLength, 6, "tamanho de chave inválido: 48 bytes",
       "InvalidKeyLength(48)"},
      {CryptoError::invalid_utf8(), CryptoErrorKind::InvalidUtf8, 7, "UTF-8 inválido no texto decifrado",
       "InvalidUtf8"},
      {CryptoError::unsupported_kdf("tipo 2"), CryptoErrorKind::UnsupportedKdf, 8, "KDF não suportado: tipo 2",
       "UnsupportedKdf(\"tipo 2\")"},
      {CryptoError::invalid_kdf("KdfMemory ausente"), CryptoErrorKind::InvalidKdf, 9,
       "parâmetros de KDF inválidos: KdfMemory ausente", "InvalidKdf(\"KdfMemory ausente\")"},
      {CryptoError::invalid_recovery_code(), CryptoErrorKind::InvalidRecoveryCode, 10, "código de recuperação inválido",
       "InvalidRecoveryCode"},
      {CryptoError::rsa("message too long"), CryptoErrorKind::Rsa, 11, "erro RSA: message too long",
       "Rsa(\"message too long\")"},
      {CryptoError::internal("gerador aleatório do sistema falhou"), CryptoErrorKind::Internal, 12,
       "falha interna de criptografia: gerador aleatório do sistema falhou",
       "Internal(\"gerador aleatório do sistema falhou\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.debug;
    EXPECT_EQ(static_cast<int>(c.error.kind()), c.order) << c.debug;
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(CryptoError, NumberFieldsPrintInDecimalFullWidth) {
  EXPECT_EQ(CryptoError::unsupported_type(255).message(), "tipo de EncString não suportado: 255");
  // 18446744073709551615 is 2^64 - 1: a length cut to 32 bits or turned signed on its way into the
  // text would print another number.
  EXPECT_EQ(CryptoError::invalid_key_length(18446744073709551615ull).message(),
            "tamanho de chave inválido: 18446744073709551615 bytes");
}

TEST(CryptoError, EqualityIncludesFields) {
  EXPECT_EQ(CryptoError::unsupported_type(3), CryptoError::unsupported_type(3));
  // Same kind, different field: comparing kinds alone would call these two equal.
  EXPECT_NE(CryptoError::unsupported_type(3), CryptoError::unsupported_type(4));
  EXPECT_NE(CryptoError::rsa("a"), CryptoError::rsa("b"));
  EXPECT_NE(CryptoError::invalid_mac(), CryptoError::missing_mac());
}

}  // namespace
}  // namespace tessary::crypto
