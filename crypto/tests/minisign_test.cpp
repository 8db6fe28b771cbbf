/*
 * Checks minisign verification against signatures made on the spot by a test signer. A public key
 * is parsed from text, then the verifier takes the key, the package bytes and the signature text.
 * Refusals are made by editing one line of a good signature or by signing with other options, and
 * each is matched to its exact message. The line helpers count from 0: untrusted comment,
 * signature, trusted comment, global signature.
 */
#include "crypto/minisign.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "tests/support/minisign_signer.h"

namespace tessary::crypto {
namespace {

// Returns a view, not a copy, so the string must outlive every use of the result.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Replaces line `index` (0-based) of a signature text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
  // The text must end in a newline: the next start is taken from the position of the newline
  // found, and the loop ends only when that passes the last one. Rejoining adds one newline per
  // line, so the other lines keep their bytes.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  // Steps past `index` newlines, so the text must have at least that many.
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(Minisign, PublicKeyReadsFromFileTextOrBareLine) {
  const test::MinisignSigner signer;
  const auto text = signer.public_key_text();
  auto from_file = parse_minisign_public_key(text);
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(from_file->key_id, signer.key_id());
  const auto bare = text.substr(text.find('\n') + 1);
  // Drops the final newline, so that the key line is tried with no line end at all.
  auto from_line = parse_minisign_public_key(bare.substr(0, bare.size() - 1));
  ASSERT_TRUE(from_line);
  EXPECT_EQ(from_line->key, from_file->key);

  // In order: no text, a key line that is not Base64, one that decodes to two bytes, and a good
  // key under a first line without the "untrusted comment:" prefix.
  for (const std::string& bad : std::vector<std::string>{"", "untrusted comment: x\nnot base64!\n",
                                                         "untrusted comment: x\nRWQ=\n", "comment\n" + bare}) {
    EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
  }
}

TEST(Minisign, GoodSignaturesOfBothAlgorithmsVerify) {
  const test::MinisignSigner signer;
  const auto key = *parse_minisign_public_key(signer.public_key_text());
  const std::string package = "package bytes \x01\x02\x03";
  // The plain form signs the package bytes themselves, the prehashed form their BLAKE2b digest,
  // and the verifier must tell them apart from the signature text alone.
  for (const bool prehashed : {false, true}) {
    const auto signature = signer.sign(package, {.prehashed = prehashed});
    auto verified = verify_minisign(key, bytes_of(package), signature);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(verified) << prehashed << ": " << verified.error();
    // CR LF line ends read the same.
    std::string crlf;
    for (const char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(verify_minisign(key, bytes_of(package), crlf)) << prehashed;
  }
}

TEST(Minisign, EveryAlterationIsRefused) {
  const test::MinisignSigner signer;
  const test::MinisignSigner stranger;
  const auto key = *parse_minisign_public_key(signer.public_key_text());
  const std::string package = "the release package";
  const auto good = signer.sign(package);

  // The decoded line holds 2 algorithm bytes, 8 key id bytes and 64 signature bytes. Offset 1
  // therefore hits the algorithm and offset 40 the signature, which spans 10 to 73.
  auto flip_signature_byte = [&](std::size_t offset) {
    auto raw = *base64_decode(line_of(good, 1));
    raw.at(offset) ^= 0x01;
    return with_line(good, 1, base64_encode(raw));
  };
  std::array<std::uint8_t, 8> other_id = signer.key_id();
  // Inverting one byte guarantees an id different from the signer's own.
  other_id[0] ^= 0xff;

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"tampered package", "the release packagE", good, "assinatura do pacote não confere"},
      {"truncated package", "the release packag", good, "assinatura do pacote não confere"},
      {"flipped signature", package, flip_signature_byte(40), "assinatura do pacote não confere"},
      {"signed by another key with our id", package,
       stranger.sign(package, {.key_id_override = signer.key_id(), .override_key_id = true}),
       "assinatura do pacote não confere"},
      {"wrong key id", package, signer.sign(package, {.key_id_override = other_id, .override_key_id = true}),
       "o pacote foi assinado com outra chave"},
      {"another key's own id", package, stranger.sign(package), "o pacote foi assinado com outra chave"},
      {"tampered trusted comment", package, with_line(good, 2, "trusted comment: timestamp:1765800001"),
       "comentário confiável da assinatura não confere"},
      // Ed25519 is deterministic: the same package gives the same signature
      // line, so only the global signature tells the comments apart.
      {"global signature of another comment", package,
       with_line(good, 3, line_of(signer.sign(package, {.trusted_comment = "other"}), 3)),
       "comentário confiável da assinatura não confere"},
      {"unknown algorithm", package, flip_signature_byte(1), "algoritmo de assinatura desconhecido"},
      {"missing global signature", package, good.substr(0, good.rfind('\n', good.size() - 2) + 1),
       "assinatura do pacote ilegível"},
      {"no trusted comment line", package, with_line(good, 2, "comment: x"), "assinatura do pacote ilegível"},
      {"short signature line", package, with_line(good, 1, "RWQ="), "assinatura do pacote ilegível"},
      {"extra line", package, good + "more\n", "assinatura do pacote ilegível"},
  };
  for (const auto& c : cases) {
    auto verified = verify_minisign(key, bytes_of(c.data), c.signature);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.reason) << c.name;
  }
}

}  // namespace
}  // namespace tessary::crypto
