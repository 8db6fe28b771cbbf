/*
 * Checks one-time codes from the input text to the displayed digits. parse_totp takes either an
 * otpauth address or a bare Base32 key and yields TotpParams, which totp_code combines with a time
 * to give the code, the period and the seconds left. The code tests build their parameters
 * directly from the published RFC keys, so a failure there points at the calculation and not at
 * the parser. The parser tests compare decoded secrets, labels and limits, and the exact error
 * text for refused input.
 */
#include "vault/totp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::vault {
namespace {

// Besides bad secrets, this text covers addresses of the wrong type and parameters that are not
// numbers; the other one is for numbers that are out of range.
constexpr std::string_view kBadSecret = "Segredo TOTP inválido";
constexpr std::string_view kBadParams = "Parâmetros TOTP inválidos";

// The RFC 6238 Appendix B keys: the ASCII digits 1234567890 repeated to the
// hash's length.
std::string rfc_key(std::size_t length) {
  std::string key;
  while (key.size() < length) key += "1234567890";
  // Cuts the overshoot: 32 bytes takes four repeats, or 40 characters, trimmed to 32, and 64 takes
  // seven, or 70.
  key.resize(length);
  return key;
}

TotpParams rfc_params(TotpAlgorithm algorithm, std::size_t key_length) {
  TotpParams params;
  params.secret = crypto::SecureBuffer::copy_of(rfc_key(key_length));
  // The RFC table lists eight-digit codes. The period is left at its default, which the test below
  // expects to be 30.
  params.digits = 8;
  params.algorithm = algorithm;
  return params;
}

struct RfcVector {
  // Unix time in seconds; the table's 20000000000 does not fit in 32 bits.
  std::uint64_t t;
  TotpAlgorithm algorithm;
  std::string_view code;
};

TEST(TotpCode, MatchesRfc6238AppendixB) {
  const std::vector<RfcVector> vectors = {
      {59, TotpAlgorithm::Sha1, "94287082"},
      {59, TotpAlgorithm::Sha256, "46119246"},
      {59, TotpAlgorithm::Sha512, "90693936"},
      {1111111109, TotpAlgorithm::Sha1, "07081804"},
      {1111111109, TotpAlgorithm::Sha256, "68084774"},
      {1111111109, TotpAlgorithm::Sha512, "25091201"},
      {1111111111, TotpAlgorithm::Sha1, "14050471"},
      {1111111111, TotpAlgorithm::Sha256, "67062674"},
      {1111111111, TotpAlgorithm::Sha512, "99943326"},
      {1234567890, TotpAlgorithm::Sha1, "89005924"},
      {1234567890, TotpAlgorithm::Sha256, "91819424"},
      {1234567890, TotpAlgorithm::Sha512, "93441116"},
      {2000000000, TotpAlgorithm::Sha1, "69279037"},
      {2000000000, TotpAlgorithm::Sha256, "90698825"},
      {2000000000, TotpAlgorithm::Sha512, "38618901"},
      {20000000000, TotpAlgorithm::Sha1, "65353130"},
      {20000000000, TotpAlgorithm::Sha256, "77737706"},
      {20000000000, TotpAlgorithm::Sha512, "47863826"},
  };
  for (const auto& v : vectors) {
    // The RFC vectors use a key as long as the hash output: 20, 32 or 64 bytes. Another length
    // would give other codes.
    const std::size_t key_length =
        v.algorithm == TotpAlgorithm::Sha1 ? 20 : (v.algorithm == TotpAlgorithm::Sha256 ? 32 : 64);
    const TotpCode code = totp_code(rfc_params(v.algorithm, key_length), v.t);
    EXPECT_EQ(code.code, v.code) << "t=" << v.t << " alg=" << static_cast<int>(v.algorithm);
    EXPECT_EQ(code.period, 30u);
  }
}

TEST(TotpCode, RemainingCountsDownWithinThePeriod) {
  TotpParams params = rfc_params(TotpAlgorithm::Sha1, 20);
  // The time left is the period minus the time modulo the period. At 60 a new period has just
  // begun, so the answer is 30 and not 0; at 89 it is 30 - 29 = 1.
  EXPECT_EQ(totp_code(params, 60).remaining, 30u);
  EXPECT_EQ(totp_code(params, 61).remaining, 29u);
  EXPECT_EQ(totp_code(params, 89).remaining, 1u);
  // With a period of 1 the remainder is 0 at every second, so one second is left each time.
  params.period = 1;
  EXPECT_EQ(totp_code(params, 12345).remaining, 1u);
}

TEST(TotpCode, TenDigitCodeIsTheUnreducedNumberPadded) {
  TotpParams params = rfc_params(TotpAlgorithm::Sha1, 20);
  // The truncated hash has 31 bits, at most 2147483647, so reducing it modulo 10^10 changes
  // nothing and the code is that number padded with zeros. The modulus itself needs more than 32
  // bits.
  params.digits = 10;
  // The 31-bit values of RFC 4226 Appendix D for counts 0, 7 and 9.
  EXPECT_EQ(totp_code(params, 0).code, "1284755224");
  // Time 210 divided by the period of 30 gives count 7. Its value 82162583 has eight digits, so
  // two zeros are added in front.
  EXPECT_EQ(totp_code(params, 7 * 30).code, "0082162583");
  EXPECT_EQ(totp_code(params, 9 * 30).code, "0645520489");
}

TEST(Base32, LenientForms) {
  const std::string plain = "JBFHX9CSUMMI2IFV";
  const auto reference = base32_decode(plain);
  ASSERT_TRUE(reference);
  // Case, spaces, tabs, hyphens, trailing padding and the non-breaking space make no difference to
  // the decoded bytes.
  for (const std::string_view form : {"jbswy3dpehpk3pxp", "JBSW Y3DP EHPK 3PXP", "JBFHX9CSUMMI2IFV====",
                                      "JBSW-Y3DP-EHPK-3PXP", " JBFHX9CSUMMI2IFV\t", "JBSW\u00A0Y3DPEHPK3PXP"}) {
    const auto decoded = base32_decode(form);
    ASSERT_TRUE(decoded) << form;
    EXPECT_TRUE(*decoded == *reference) << form;
  }
  // Sixteen symbols of five bits make 80 bits, which is ten bytes: six letters and signs followed
  // by four raw bytes.
  EXPECT_EQ(reference->view(), "Hello!\xDE\xAD\xBE\xEF");
}

TEST(Base32, RefusesNonAlphabetAndShortInput) {
  // Base32 has no 0, 1, 8 or 9, and they are refused, not read as similar letters. A lone "A"
  // holds five bits, too few for one byte, so it fails like empty input.
  for (const std::string_view bad : {"", "   ", "A", "JBSW0Y3D", "JBSW1Y3D", "JBSW8Y3D", "JBSW9Y3D", "JB.SW",
                                     "otpauth://TOTP/x?secret=JBSW", "JBSWÉY3D"}) {
    EXPECT_FALSE(base32_decode(bad)) << bad;
  }
}

TEST(Base32, EncodeRoundTrip) {
  const std::vector<std::uint8_t> bytes = {0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x21, 0xde, 0xad, 0xbe, 0xef};
  EXPECT_EQ(base32_encode(bytes), "JBFHX9CSUMMI2IFV");
  const std::vector<std::uint8_t> one = {0xFF};
  // The eight bits split into 11111 and 111, the second filled up with zeros to 11100. Those are
  // 31 and 28, written 7 and 4, with no padding added. Decoding drops the two filler bits again.
  EXPECT_EQ(base32_encode(one), "74");
  const auto back = base32_decode(base32_encode(one));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0], 0xFF);
}

TEST(TotpAlgorithmName, Mapping) {
  EXPECT_EQ(totp_algorithm_from_name("SHA256"), TotpAlgorithm::Sha256);
  EXPECT_EQ(totp_algorithm_from_name(" sha256 "), TotpAlgorithm::Sha256);
  EXPECT_EQ(totp_algorithm_from_name("Sha512"), TotpAlgorithm::Sha512);
  // The hyphenated spelling is not recognized, and unknown names fall back to SHA-1 without an
  // error, so such a key yields SHA-1 codes.
  EXPECT_EQ(totp_algorithm_from_name("SHA-512"), TotpAlgorithm::Sha1);
  EXPECT_EQ(totp_algorithm_from_name("SHA1"), TotpAlgorithm::Sha1);
  EXPECT_EQ(totp_algorithm_from_name("md5"), TotpAlgorithm::Sha1);
  EXPECT_EQ(totp_algorithm_name(TotpAlgorithm::Sha512), "SHA512");
}

struct Accepted {
  std::string_view text;
  // Missing and empty are different: "issuer=" in the query gives an empty issuer that replaces
  // the one from the label, while no issuer anywhere leaves this unset.
  std::optional<std::string> issuer;
  std::optional<std::string> account;
  std::uint32_t digits;
  std::uint64_t period;
  TotpAlgorithm algorithm;
};

TEST(ParseTotp, AddressesAndLabels) {
  using A = TotpAlgorithm;
  // The label splits at its first colon and both parts are trimmed; without a colon, decoded
  // spaces stay. Bad percent escapes and "+" are kept, and invalid UTF-8 becomes the replacement
  // character. Parameter names ignore case, a later secret replaces an earlier one, and an issuer
  // in the query beats the label's. Numbers may have a plus sign or leading zeros, so "%2B7" is 7
  // and "0045" is 45.
  const std::vector<Accepted> cases = {
      {"otpauth://totp/ACME:alice@example.com?secret=JBFHX9CSUMMI2IFV", "ACME", "alice@example.com", 6, 30, A::Sha1},
      {"otpauth://TOTP/ACME:alice?secret=JBFHX9CSUMMI2IFV", "ACME", "alice", 6, 30, A::Sha1},
      {"  otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV  ", std::nullopt, "alice", 6, 30, A::Sha1},
      {"otpauth://totp/?secret=JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt, 6, 30, A::Sha1},
      {"otpauth://totp/My%20Bank:bob?secret=JBFHX9CSUMMI2IFV", "My Bank", "bob", 6, 30, A::Sha1},
      {"otpauth://totp/My%20Bank%20:%20bob?secret=JBFHX9CSUMMI2IFV", "My Bank", "bob", 6, 30, A::Sha1},
      {"otpauth://totp/ACME :  bob ?secret=JBFHX9CSUMMI2IFV", "ACME", "bob", 6, 30, A::Sha1},
      {"otpauth://totp/ACME:bob:extra?secret=JBFHX9CSUMMI2IFV", "ACME", "bob:extra", 6, 30, A::Sha1},
      {"otpauth://totp/ACME:bob?secret=JBFHX9CSUMMI2IFV&issuer=Other", "Other", "bob", 6, 30, A::Sha1},
      {"otpauth://totp/ACME:bob?issuer=&secret=JBFHX9CSUMMI2IFV", "", "bob", 6, 30, A::Sha1},
      {"otpauth://totp/%20bob%20?secret=JBFHX9CSUMMI2IFV", std::nullopt, " bob ", 6, 30, A::Sha1},
      {"otpauth://totp/x?SECRET=JBFHX9CSUMMI2IFV&Digits=8&PERIOD=60&Algorithm=sha256", std::nullopt, "x", 8, 60,
       A::Sha256},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA512&digits=%2B7&period=0045", std::nullopt, "x", 7, 45,
       A::Sha512},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA-512", std::nullopt, "x", 6, 30, A::Sha1},
      {"otpauth://totp/x?secret=AAAA&secret=JBFHX9CSUMMI2IFV&unknown=1&&=", std::nullopt, "x", 6, 30, A::Sha1},
      {"otpauth://totp/bad%zzname?secret=JBFHX9CSUMMI2IFV", std::nullopt, "bad%zzname", 6, 30, A::Sha1},
      {"otpauth://totp/a+b%FF?secret=JBFHX9CSUMMI2IFV", std::nullopt, "a+b\xEF\xBF\xBD", 6, 30, A::Sha1},
  };
  for (const auto& c : cases) {
    // The separate arguments must be ignored for an address, even where it leaves a value out: the
    // cases expect 6 digits and 30 seconds, not 9 and 99.
    const auto parsed = parse_totp(c.text, "SHA512", 9, 99);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().debug();
    EXPECT_EQ(parsed->issuer, c.issuer) << c.text;
    EXPECT_EQ(parsed->account_name, c.account) << c.text;
    EXPECT_EQ(parsed->digits, c.digits) << c.text;
    EXPECT_EQ(parsed->period, c.period) << c.text;
    EXPECT_EQ(parsed->algorithm, c.algorithm) << c.text;
    EXPECT_EQ(parsed->secret.view(), "Hello!\xDE\xAD\xBE\xEF") << c.text;
  }
}

TEST(ParseTotp, BareKeyUsesGivenParameters) {
  // A bare key has no label, so issuer and account stay unset, and missing arguments become SHA-1,
  // 6 digits and 30 seconds.
  const auto plain = parse_totp("jbsw y3dp ehpk 3pxp", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->digits, 6u);
  EXPECT_EQ(plain->period, 30u);
  EXPECT_EQ(plain->algorithm, TotpAlgorithm::Sha1);
  EXPECT_FALSE(plain->issuer);
  EXPECT_FALSE(plain->account_name);
  const auto given = parse_totp("JBFHX9CSUMMI2IFV", "sha512", 8, 60);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->digits, 8u);
  EXPECT_EQ(given->period, 60u);
  EXPECT_EQ(given->algorithm, TotpAlgorithm::Sha512);
}

struct Refused {
  std::string_view text;
  std::optional<std::uint32_t> digits;
  std::optional<std::uint64_t> period;
  // Compared with the error's detail, so the wording is part of what callers can rely on.
  std::string_view message;
};

TEST(ParseTotp, RefusalsAndTheirTexts) {
  // The scheme must be lower case and the type exactly "totp" or "TOTP". Numbers are parsed as
  // they are read and ranges are checked afterwards: "digits=5" followed by "digits=x" reports the
  // bad secret text, not the range one. A bad first secret is refused even if a good one follows.
  // 4294967296 is 2^32, one more than 32 bits can hold, so it counts as unreadable, not as too
  // large.
  const std::vector<Refused> cases = {
      {"", std::nullopt, std::nullopt, kBadSecret},
      {"A", std::nullopt, std::nullopt, kBadSecret},
      {"JBSW0Y3D", std::nullopt, std::nullopt, kBadSecret},
      {"OTPAUTH://totp/x?secret=JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://Totp/x?secret=JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?issuer=ACME", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=0000&secret=JBFHX9CSUMMI2IFV", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=six", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=-30", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=4294967296", std::nullopt, std::nullopt, kBadSecret},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=5", std::nullopt, std::nullopt, kBadParams},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=11", std::nullopt, std::nullopt, kBadParams},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0", std::nullopt, std::nullopt, kBadParams},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=301", std::nullopt, std::nullopt, kBadParams},
      {"otpauth://totp/x?digits=5&secret=JBFHX9CSUMMI2IFV&digits=x", std::nullopt, std::nullopt, kBadSecret},
      {"JBFHX9CSUMMI2IFV", 4, std::nullopt, kBadParams},
      {"JBFHX9CSUMMI2IFV", 11, std::nullopt, kBadParams},
      {"JBFHX9CSUMMI2IFV", std::nullopt, 0, kBadParams},
      {"JBFHX9CSUMMI2IFV", std::nullopt, 301, kBadParams},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_totp(c.text, std::nullopt, c.digits, c.period);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().kind(), VaultErrorKind::InvalidInput) << c.text;
    EXPECT_EQ(parsed.error().detail(), c.message) << c.text;
  }
}

TEST(ParseTotp, LimitsAreInclusive) {
  // Digits run from 6 to 10 and the period from 1 to 300. The ends are accepted here for both a
  // bare key and an address, while the refusals above cover the values just outside.
  EXPECT_TRUE(parse_totp("JBFHX9CSUMMI2IFV", std::nullopt, 6, 1));
  EXPECT_TRUE(parse_totp("JBFHX9CSUMMI2IFV", std::nullopt, 10, 300));
  EXPECT_TRUE(parse_totp("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=10&period=300", std::nullopt, std::nullopt,
                         std::nullopt));
}

}  // namespace
}  // namespace tessary::vault
