/*
 * Checks HKDF-SHA256 and PBKDF2-HMAC-SHA256 against known answers, and PBKDF2 also against a
 * second implementation. HKDF runs as extract then expand, and then as one call that must agree
 * with the two steps. PBKDF2 is compared with fixed hex strings and then with OpenSSL on random
 * inputs, where the seed is printed on a mismatch. The size of the output buffer sets how many
 * bytes are derived, so the tests size it before the call.
 */
#include "crypto/kdf_primitives.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string_view>

#include "crypto/tests/helpers.h"

namespace tessary::crypto {
namespace {

using testing::to_hex;

// The rows cover short inputs, inputs of 80 bytes (longer than the 64-byte SHA-256 block) and
// empty salt and info. The lengths 42 and 82 are not multiples of the 32-byte hash, so the last
// block must be cut: 82 = 2 * 32 + 18.
TEST(Hkdf, Rfc5869Sha256Vectors) {
  struct Case {
    std::vector<std::uint8_t> ikm, salt, info;
    std::size_t length;
    const char* prk;
    const char* okm;
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(22, 0x0b), testing::counting(13), testing::counting(10, 0xf0), 42,
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {testing::counting(80), testing::counting(80, 0x60), testing::counting(80, 0xb0), 82,
       "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b"
       "8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<std::uint8_t>(22, 0x0b),
       {},
       {},
       42,
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 32> prk{};
    ASSERT_TRUE(hkdf_extract(c.salt, c.ikm, prk));
    EXPECT_EQ(to_hex(prk), c.prk);
    std::vector<std::uint8_t> okm(c.length);
    ASSERT_TRUE(hkdf_expand(prk, c.info, okm));
    EXPECT_EQ(to_hex(okm), c.okm);
    std::vector<std::uint8_t> direct(c.length);
    // okm has already matched the known answer, so a mismatch here points at how the one-call form
    // joins the steps, not at the steps themselves.
    ASSERT_TRUE(hkdf_sha256(c.salt, c.ikm, c.info, direct));
    EXPECT_EQ(direct, okm);
  }
}

// Asks for 64 bytes, two SHA-256 outputs, so the second block with its own block index is checked
// as well as the first.
TEST(Pbkdf2Sha256, Rfc7914Section11Vectors) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    const char* dk;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30b"
       "d509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d0"
       "78478f62b397f33c8d"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> dk(64);
    ASSERT_TRUE(pbkdf2_sha256(as_bytes(c.password), as_bytes(c.salt), c.iterations, dk));
    EXPECT_EQ(to_hex(dk), c.dk) << c.password;
  }
  std::vector<std::uint8_t> dk(32);
  // PBKDF2 needs at least one iteration, so a count of 0 must be reported as a failure.
  EXPECT_FALSE(pbkdf2_sha256(as_bytes("x"), as_bytes("y"), 0, dk));
}

// The widely published PBKDF2-HMAC-SHA256 answers: one and several rounds,
// outputs shorter than, equal to and longer than one block, and inputs with
// zero bytes in them (which a C-string interface would cut).
TEST(Pbkdf2Sha256, PublishedVectors) {
  struct Case {
    // These are views, not C strings, so that their length survives a zero byte: "pass\0word"sv
    // has 9 bytes, where a char pointer would stop after 4.
    std::string_view password, salt;
    std::uint32_t iterations;
    const char* dk;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {"pass\0word"sv, "sa\0lt"sv, 4096, "89b69d0516f829893c696226650a8687"},
  };
  for (const auto& c : cases) {
    // Two hex digits stand for one byte, so the answer decides how much is derived: 80 digits ask
    // for 40 bytes, one full block and 8 bytes of the next.
    std::vector<std::uint8_t> dk(std::string_view(c.dk).size() / 2);
    ASSERT_TRUE(pbkdf2_sha256(as_bytes(c.password), as_bytes(c.salt), c.iterations, dk));
    EXPECT_EQ(to_hex(dk), c.dk) << c.password << " / " << c.iterations;
  }
}

// Against OpenSSL's own PBKDF2 on random inputs: empty and block-sized
// passwords and salts, passwords longer than a block (hashed into the key),
// outputs of several blocks with a partial last one.
TEST(Pbkdf2Sha256, MatchesOpenSslOnRandomInputs) {
  std::mt19937 draw(std::random_device{}());
  const auto seed = draw();
  // Reseeding with the engine's own first output makes all later draws depend on this one number.
  // Putting the printed seed here repeats a failing run, as long as the order of the draws below
  // stays the same.
  draw.seed(seed);
  auto random_bytes = [&](std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(draw());
    return out;
  };
  const std::size_t edge_lengths[] = {0, 1, 63, 64, 65, 150};
  for (int round = 0; round < 60; ++round) {
    // The first six rounds walk the edge lengths in opposite directions: round 0 pairs an empty
    // password with a 150-byte salt, round 2 pairs 63 with 64, round 5 pairs 150 with an empty
    // salt. Later rounds draw 0 to 159 and 0 to 99 bytes.
    const std::size_t password_size = round < 6 ? edge_lengths[round] : draw() % 160;
    const std::size_t salt_size = round < 6 ? edge_lengths[5 - round] : draw() % 100;
    const auto password = random_bytes(password_size);
    const auto salt = random_bytes(salt_size);
    const std::uint32_t iterations = 1 + draw() % 2500;
    // Adding 1 keeps the length between 1 and 100, at most three full blocks and 4 bytes. The
    // empty output has its own test.
    const std::size_t length = 1 + draw() % 100;
    std::vector<std::uint8_t> ours(length), theirs(length);
    ASSERT_TRUE(pbkdf2_sha256(password, salt, iterations, ours));
    // data() of an empty vector may be null, so an empty password is passed as a pointer to a real
    // byte with length 0.
    const char empty = 0;
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.empty() ? &empty : reinterpret_cast<const char*>(password.data()),
                                static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                                static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length), theirs.data()),
              1);
    EXPECT_EQ(to_hex(ours), to_hex(theirs))
        << "seed " << seed << ", round " << round << ": password " << password_size << " bytes, salt " << salt_size
        << " bytes, " << iterations << " rounds, " << length << " bytes out";
  }
}

// An empty output is no derivation and no fault.
TEST(Pbkdf2Sha256, EmptyOutputIsNoWork) {
  std::vector<std::uint8_t> none;
  // The iteration count is a valid 1, so the empty buffer is the only unusual input, and the call
  // must still report success.
  EXPECT_TRUE(pbkdf2_sha256(as_bytes("x"), as_bytes("y"), 1, none));
}

}  // namespace
}  // namespace tessary::crypto
