/*
 * Checks how EncString reads and writes its text form: a type number, a dot, then Base64 parts
 * separated by bars. An accepted text goes through parse, is written back by fmt in one canonical
 * spelling and is parsed again to an equal value. A refused text must give the exact error, which
 * also fixes the order in which parse makes its checks. The sample parts come from base64_encode,
 * so a broken encoder shows up here too.
 */
#include "crypto/enc_string.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"

namespace tessary::crypto {
namespace {

// Encodes n copies of one byte. The constants below use a different fill for each part, so a
// swapped IV, data or MAC would change the canonical text.
std::string b64(std::size_t n, std::uint8_t fill = 0x41) { return base64_encode(std::vector<std::uint8_t>(n, fill)); }
// Removes only trailing "=". The empty test must come first, because back() on an empty string is
// undefined.
std::string unpadded(std::string s) {
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

const std::string kIv = b64(16, 1);
const std::string kMac = b64(32, 2);
const std::string kData16 = b64(16, 3);
// 20 is not a multiple of the 16-byte AES block, so this part separates the types: type 2 takes it
// at parse time, type 0 refuses it.
const std::string kData20 = b64(20, 4);

TEST(EncStringParse, AcceptedTextsAndTheirCanonicalForm) {
  struct Case {
    std::string text;
    std::uint8_t type;
    std::string canonical;
  };
  const Case cases[] = {
      {"2." + kIv + "|" + kData16 + "|" + kMac, 2, "2." + kIv + "|" + kData16 + "|" + kMac},
      {"02." + kIv + "|" + kData16 + "|" + kMac, 2, "2." + kIv + "|" + kData16 + "|" + kMac},
      {"  2. " + kIv + " |\n" + kData16 + "\t| " + kMac + " \n", 2, "2." + kIv + "|" + kData16 + "|" + kMac},
      {"2." + unpadded(kIv) + "|" + unpadded(kData20) + "|" + unpadded(kMac), 2,
       "2." + kIv + "|" + kData20 + "|" + kMac},  // 20 data bytes read; opening fails later
      {"0." + kIv + "|" + kData16, 0, "0." + kIv + "|" + kData16},
      {"00." + kIv + "|" + kData16, 0, "0." + kIv + "|" + kData16},
      {kIv + "|" + kData16, 0, "0." + kIv + "|" + kData16},  // no prefix: type-0 body
      {"4." + kData20, 4, "4." + kData20},
      {"4." + kData20 + "|garbage|!!", 4, "4." + kData20},  // later parts dropped unread
  };
  for (const auto& c : cases) {
    auto parsed = EncString::parse(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().debug();
    EXPECT_EQ(parsed->type(), c.type) << c.text;
    EXPECT_EQ(parsed->fmt(), c.canonical) << c.text;
    // The canonical text must itself be readable and lead to the same value, so fmt drops nothing
    // that equality compares.
    auto again = EncString::parse(parsed->fmt());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *parsed);
  }
}

// Many rows carry two faults, and the error shows which check runs first. "+2." with three parts
// is read as a type-0 body and refused for its part count before decoding, so it gives not_enc;
// "-2." with two parts has the right count, reaches Base64 decoding and fails there with bad_b64.
TEST(EncStringParse, RefusedTextsAndTheirError) {
  struct Case {
    std::string text;
    CryptoError error;
  };
  const CryptoError not_enc = CryptoError::not_enc_string();
  const CryptoError bad_b64 = CryptoError::invalid_base64();
  const Case cases[] = {
      {"", not_enc},
      {" \n\t ", not_enc},
      {"palavra", not_enc},        // plain word: one type-0 part
      {"senha|secreta", bad_b64},  // two parts, not Base64
      {"1." + kIv + "|" + kData16, CryptoError::unsupported_type(1)},
      {"3." + kIv + "|" + kData16 + "|" + kMac, CryptoError::unsupported_type(3)},
      {"5.!!!", CryptoError::unsupported_type(5)},  // no part is decoded
      {"99.x", CryptoError::unsupported_type(99)},
      {"100." + kIv + "|" + kData16, bad_b64},              // 3 digits: type-0 body, "." in first part
      {"100.abc", not_enc},                                 // 3 digits, no bar
      {"+2." + kIv + "|" + kData16 + "|" + kMac, not_enc},  // sign: type-0 body, 3 parts
      {"-2." + kIv + "|" + kData16, bad_b64},
      {".2" + kIv, not_enc},
      {"2." + kIv + "|" + kData16, not_enc},  // wrong part count
      {"2." + kIv + "|" + kData16 + "|" + kMac + "|", not_enc},
      {"0." + kIv + "|" + kData16 + "|" + kMac, not_enc},
      {"2." + b64(15) + "|" + kData16 + "|!!", not_enc},  // IV size checked before MAC decoded
      {"2." + kIv + "|" + kData16 + "|" + b64(31), not_enc},
      {"2." + kIv + "||" + kMac, not_enc},  // empty data
      {"2." + kIv + "|" + kData16 + "|" + kMac.substr(0, 40) + " " + kMac.substr(40), bad_b64},
      {"2.!" + kIv + "|" + kData16 + "|!", bad_b64},  // first bad part wins
      {"0." + kIv + "|" + kData20, not_enc},          // type-0 data must be block aligned
      {"0." + kIv + "|", not_enc},
      {"4.", not_enc},
      {"4.|" + kData16, not_enc},
      {"4.***", bad_b64},
  };
  for (const auto& c : cases) {
    auto parsed = EncString::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text << ": got " << parsed.error().debug();
  }
}

TEST(EncStringFmt, FixedWidthParts) {
  AesCbc256HmacSha256 v;
  // Only the data needs a size: the total of 96 shows that the IV and MAC have their 16 and 32
  // bytes without being set.
  v.data.assign(16, 0);
  const std::string text = EncString(v).fmt();
  EXPECT_EQ(text.size(), 96u);  // "2." + 24 + "|" + 24 + "|" + 44
  EXPECT_EQ(EncString(v).type(), 2);
  // 256 bytes make 86 Base64 groups, the last one padded: 86 * 4 = 344 characters, plus 2 for
  // "4.".
  EXPECT_EQ(EncString(RsaOaepSha1{std::vector<std::uint8_t>(256, 9)}).fmt().size(), 346u);
}

}  // namespace
}  // namespace tessary::crypto
