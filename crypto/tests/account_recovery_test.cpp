/*
 * Tests two recovery secrets: a 32-symbol code that decodes to 20 bytes and gives a key, and a
 * generated account recovery key that wraps the user key. The code tests go from spelling to bytes
 * to key, and back from bytes to text. The account tests repeat the derivation step by step from
 * the normalised key and compare the results. Counting and failing random sources show whether
 * randomness was drawn and how its failure is reported.
 */
#include "crypto/account_recovery.h"

#include <gtest/gtest.h>

#include "crypto/master_key.h"
#include "crypto/tests/helpers.h"

namespace tessary::crypto {
namespace {

using testing::test_key;
using testing::to_hex;

// The symbols stand for 0 to 31 in order, five bits each, so 160 bits or 20 bytes. The first
// eight, 00000 00001 00010 up to 00111, pack into 00 44 32 14 c7, the start of the hex below.
constexpr std::string_view kAllSymbols = "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ";
constexpr std::string_view kAllSymbolsHex = "00443214c74254b635cf84653a56d7c675be77df";

TEST(RecoveryCode, SpellingsThatDecodeAlike) {
  const std::string_view cases[] = {
      kAllSymbols,
      "0123456789ABCDEFGHJKMNPQRSTVWXYZ",
      "0123 4567 89ab cdef ghjk mnpq rstv wxyz",
      "o123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ",  // o for 0
      " 0123\n4567\r\n89AB\tCDEF\u00a0GHJK\u3000MNPQ-RSTV--WXYZ ",
  };
  // One expected value serves all rows: letter case, hyphens and white space, including U+00A0 and
  // U+3000, must not affect the bytes.
  for (const auto code : cases) {
    auto bytes = decode_recovery_code(code);
    ASSERT_TRUE(bytes) << code;
    EXPECT_EQ(to_hex(bytes->span()), kAllSymbolsHex) << code;
  }
  // I and L read as 1.
  EXPECT_TRUE(*decode_recovery_code("0I23-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ") == *decode_recovery_code(kAllSymbols));
  EXPECT_TRUE(*decode_recovery_code("0l23-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ") == *decode_recovery_code(kAllSymbols));
}

TEST(RecoveryCode, RefusedCodes) {
  // Exactly 32 symbols must remain once separators are dropped, so blanks or hyphens alone count
  // as nothing. U has no look-alike reading as I, L and O do. The last two rows put a two-byte
  // UTF-8 character and an invalid byte where a symbol belongs.
  const std::string_view cases[] = {
      "",
      "   ",
      "----",
      "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXY",    // 31 symbols
      "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ0",  // 33 symbols
      "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTU-WXYZ",   // U
      "0123-4567-89AB-CDEF-GHJK-MNPQ-RST_-WXYZ",
      "0123-4567-89AB-CDEF-GHJK-MNPQ-RSTÉ-WXYZ",
      "0123-4567-89AB-CDEF-GHJK-MNPQ-RST\xff-WXYZ",
  };
  for (const auto code : cases) {
    auto r = decode_recovery_code(code);
    ASSERT_FALSE(r) << code;
    EXPECT_EQ(r.error(), CryptoError::invalid_recovery_code()) << code;
    // Key derivation must report the same error and not derive a key from a refused code.
    EXPECT_EQ(recovery_code_key(code).error(), CryptoError::invalid_recovery_code()) << code;
  }
}

TEST(RecoveryCode, KeyIsFixedByTheDecodedBytes) {
  auto key = recovery_code_key(kAllSymbols);
  ASSERT_TRUE(key);
  // Independently computed; pins the recovery label.
  EXPECT_EQ(to_hex(key->raw()),
            "a6bb3dfd26e33802750ba24d0f66d8266ec4444b75addfc9e40b144f77512ed4"
            "bd8ddc7606f5aef156ee9a30b1bf426037aa0e4b19633dedeb23fa04f366ccbc");
  // Another spelling gives the same key, so the derivation starts from the decoded bytes and not
  // from the typed text.
  EXPECT_TRUE(*recovery_code_key("o123 4567 89ab cdef ghjk mnpq rstv wxyz") == *key);
}

TEST(RecoveryCode, GeneratedCodesHaveTheirFormAndDecode) {
  for (int i = 0; i < 8; ++i) {
    auto code = generate_recovery_code();
    ASSERT_TRUE(code);
    // Eight groups of four symbols and seven hyphens: 32 + 7 = 39.
    ASSERT_EQ(code->size(), 39u);
    for (std::size_t j = 0; j < code->size(); ++j) {
      // Hyphens sit at indexes 4, 9 and so on up to 34.
      if ((j + 1) % 5 == 0) {
        EXPECT_EQ((*code)[j], '-');
      } else {
        EXPECT_NE(std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(static_cast<char>((*code)[j])),
                  std::string_view::npos);
      }
    }
    auto bytes = decode_recovery_code(code->view());
    ASSERT_TRUE(bytes);
    // Encoding the decoded bytes must restore the exact text, hyphens included.
    EXPECT_EQ(encode_recovery_code(bytes->span().first<20>()).view(), code->view());
  }
  testing::FailingRandom failing;
  EXPECT_EQ(generate_recovery_code(failing).error().kind(), CryptoErrorKind::Internal);
}

TEST(AccountRecoveryKey, GeneratedKeyOpensTheUserKey) {
  const SymmetricKey user = test_key(11);
  // The untidy address must lead to the same master key as the trimmed, lower-case form used
  // below.
  const AccountRecoveryInputs in{true, 0, 100'000, "  Ana@Exemplo.com ", user};
  auto made = generate_account_recovery_key(in);
  ASSERT_TRUE(made);
  const std::string_view key = made->recovery_key.view();
  // 26 symbols and six hyphens. 25 full symbols of five bits and three more bits make 128 bits.
  ASSERT_EQ(key.size(), 32u);
  int groups = 1;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '-') {
      ++groups;
      EXPECT_EQ(i % 5, 4u);
    } else {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')) << key;
    }
  }
  EXPECT_EQ(groups, 7);
  // Six groups of four with their hyphens fill indexes 0 to 29, leaving a last group of two.
  EXPECT_EQ(key.substr(30).find('-'), std::string_view::npos);
  // The last symbol carries 3 bits and two zero bits.
  EXPECT_EQ(std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567").find(key.back()) % 4, 0u);

  const SecureBuffer normalized = normalize_account_recovery_key(key);
  EXPECT_EQ(normalized.size(), 26u);
  const KdfConfig kdf = KdfConfig::from_params(0, 100'000, {}, {}).value();
  // The password is the normalised key, without its hyphens. Both the hash and the wrapped user
  // key must come from this one master key.
  const MasterKey k = *derive_master_key(normalized.view(), "ana@exemplo.com", kdf);
  EXPECT_EQ(made->key_hash.view(), hash_master_password(k, normalized.view())->view());
  EXPECT_EQ(made->key_hash.size(), 44u);
  auto opened = unwrap_user_key(made->wrapped_user_key, k);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened == user);
  // Typed in lower case with other separators, the key normalises the same.
  std::string typed(key);
  for (auto& c : typed) c = c == '-' ? ' ' : static_cast<char>(std::tolower(c));
  EXPECT_EQ(normalize_account_recovery_key(typed).view(), normalized.view());
}

TEST(AccountRecoveryKey, RefusalsDrawNoRandomness) {
  const SymmetricKey user = test_key();
  using E = AccountRecoveryError;
  constexpr auto local = RecoveryRefusal::NotAccountVault;
  constexpr auto web = RecoveryRefusal::NotPbkdf2;
  struct Case {
    const char* what;
    bool sync;
    std::int64_t type, iterations;
    E error;
  };
  // The vault check comes before the KDF check: the second row fails both and reports the first.
  // 2^32 + 5 would become 5 if cut to 32 bits, so the message must show the full number.
  // 4,000,000,000 still fits in 32 unsigned bits and gets the message with the PBKDF2 bounds
  // instead.
  const Case cases[] = {
      {"local vault", false, 0, 600'000, local},
      {"local vault with Argon2id", false, 1, 3, local},
      {"Argon2id", true, 1, 3, web},
      {"unknown KDF", true, 7, 600'000, web},
      {"zero iterations", true, 0, 0, CryptoError::invalid_kdf("iterações = 0")},
      // A count that does not fit, or lies outside the PBKDF2 bounds, is
      // refused instead of being truncated or run for hours.
      {"negative", true, 0, -1, CryptoError::invalid_kdf("KdfIterations fora da faixa: -1")},
      {"2^32 + 5", true, 0, 4'294'967'301, CryptoError::invalid_kdf("KdfIterations fora da faixa: 4294967301")},
      {"below minimum", true, 0, 99'999,
       CryptoError::invalid_kdf("PBKDF2 com 99999 iterações (aceito: 100.000 a 10.000.000)")},
      {"above maximum", true, 0, 4'000'000'000,
       CryptoError::invalid_kdf("PBKDF2 com 4000000000 iterações (aceito: 100.000 a 10.000.000)")},
  };
  for (const auto& c : cases) {
    // A new counter for each row, so a zero count belongs to that refusal alone.
    testing::CountingRandom rng;
    auto r = generate_account_recovery_key({c.sync, c.type, c.iterations, "a@b.c", user}, rng);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(rng.bytes, 0u) << c.what;
  }
  testing::FailingRandom failing;
  // These inputs are acceptable, with the count at the lower bound, so the random source is the
  // only thing left to fail.
  auto r = generate_account_recovery_key({true, 0, 100'000, "a@b.c", user}, failing);
  ASSERT_FALSE(r);
  ASSERT_TRUE(std::holds_alternative<CryptoError>(r.error()));
  EXPECT_EQ(std::get<CryptoError>(r.error()).kind(), CryptoErrorKind::Internal);
}

}  // namespace
}  // namespace tessary::crypto
