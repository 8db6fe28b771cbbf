/*
 * Reads minisign public keys and checks package signatures against them. Both entry points split
 * their text into lines, decode Base64 to an exact length and slice the bytes as algorithm (2),
 * key id (8), then key or signature. Verification settles the layout, algorithm and key id before
 * any cryptography, then runs Ed25519 twice with the same key: over the data or its digest, and
 * over the signature joined to the trusted comment. Both must pass. Failures return a Portuguese
 * message for display, and no state outlives a call.
 */
#include "crypto/minisign.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "crypto/base64.h"

namespace tessary::crypto {
namespace {

// Matched without a trailing space, so an empty comment passes. The trusted prefix includes its
// space because its length also marks where the signed comment bytes begin.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = 64;

// The text's lines without their "\n" or "\r\n" ends.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no extra empty line: "a\n" gives one line, while "a\n\n" gives two.
  // Without a newline, find returns npos, substr takes the rest and the loop ends. The views point
  // into the caller's text, which must outlive them.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The exact size check is what lets callers index and copy at fixed offsets without further bounds
// checks.
std::optional<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t size) {
  auto bytes = base64_decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool ed25519_verify(const MinisignPublicKey& key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // Ed25519 hashes internally, so the digest argument must be null and the message goes through
  // the one-shot EVP_DigestVerify.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::vector<std::uint8_t>> blake2b512(std::span<const std::uint8_t> data) {
  // Allocated for the largest digest OpenSSL supports, then cut to the 64 bytes BLAKE2b-512
  // reports.
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  digest.resize(size);
  return digest;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  std::string_view line;
  if (lines.size() == 1) {
    line = lines[0];
  } else if (lines.size() >= 2 && lines[0].starts_with(kUntrustedPrefix)) {
    line = lines[1];
  } else {
    return std::unexpected("chave pública de atualização ilegível");
  }
  // 2 algorithm bytes, 8 of key id and 32 of key make 42 bytes, or 56 Base64 characters. The key
  // starts at offset 10.
  auto bytes = decode_line(line, 2 + 8 + 32);
  if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected("chave pública de atualização ilegível");
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::span<const std::uint8_t> data,
                                                 std::string_view signature_text) {
  const auto lines = split_lines(signature_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected("assinatura do pacote ilegível");
  }
  // Blank lines after the fourth are tolerated; other trailing text is refused, since neither
  // signature would cover it.
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (!lines[i].empty()) return std::unexpected("assinatura do pacote ilegível");
  }
  auto signature = decode_line(lines[1], 2 + 8 + kSignatureBytes);
  auto global = decode_line(lines[3], kSignatureBytes);
  if (!signature || !global) return std::unexpected("assinatura do pacote ilegível");

  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  if (!prehashed && !((*signature)[0] == 'E' && (*signature)[1] == 'd')) {
    return std::unexpected("algoritmo de assinatura desconhecido");
  }
  // The id tells a wrong key apart from a damaged package. A match proves nothing by itself; the
  // Ed25519 checks below decide.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
    return std::unexpected("o pacote foi assinado com outra chave");
  }
  const std::span<const std::uint8_t> sig(signature->data() + 10, kSignatureBytes);

  // Declared outside the branch because the span passed to ed25519_verify points into it.
  std::optional<std::vector<std::uint8_t>> digest;
  if (prehashed) {
    digest = blake2b512(data);
    if (!digest) return std::unexpected("assinatura do pacote não confere");
  }
  if (!ed25519_verify(key, prehashed ? std::span<const std::uint8_t>(*digest) : data, sig)) {
    return std::unexpected("assinatura do pacote não confere");
  }

  // The trusted comment is bound to this signature by the global one.
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // A 20-byte comment gives an 84-byte message: the 64 signature bytes, then the comment without
  // its prefix or line ending.
  std::vector<std::uint8_t> signed_comment(sig.begin(), sig.end());
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (!ed25519_verify(key, signed_comment, *global)) {
    return std::unexpected("comentário confiável da assinatura não confere");
  }
  return {};
}

}  // namespace tessary::crypto
