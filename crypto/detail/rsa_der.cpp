/*
 * Checks RSA key encodings with the strict DER reader before OpenSSL parses the inner key bytes. A
 * public key passes through its outer structure, the algorithm check, its two numbers and their
 * ranges; a private key takes a similar path and then has its numbers compared with each other.
 * The intermediate structs are views into the caller's DER, which must stay alive while they are
 * used. Refusals become CryptoError::rsa, whose text separates DER faults from refused content.
 */
#include "crypto/detail/rsa_der.h"

#include <algorithm>
#include <bit>
#include <string>

#include <openssl/err.h>
#include <openssl/x509.h>

#include "crypto/detail/der.h"

namespace tessary::crypto::detail {

namespace {

constexpr std::string_view kRsaEncryptionOid = "1.2.840.113549.1.1.1";
constexpr const char* kSpkiMalformed = "SPKI cryptographic key data malformed";
constexpr const char* kPkcs8Malformed = "PKCS#8 cryptographic key data malformed";

// Needs a magnitude without leading zeros, as positive_integer leaves it: 01 00 01 gives 2 * 8 + 1
// = 17 bits.
std::size_t bit_length(DerBytes magnitude) {
  if (magnitude.empty()) return 0;
  return (magnitude.size() - 1) * 8 + static_cast<std::size_t>(std::bit_width(magnitude[0]));
}

// Big-endian magnitudes without leading zeros: the longer one is larger, and equal lengths are
// decided by the first differing byte.
bool less_than(DerBytes a, DerBytes b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Outcome of reading an AlgorithmIdentifier: a structural DER fault, or a
// refusal of its content (the SubjectPublicKeyInfo texts).
struct AlgorithmFault {
  // Selects the prefix the parse functions put before `text`.
  bool structural;
  std::string text;
};

std::expected<void, AlgorithmFault> check_rsa_algorithm(DerBytes alg_id) {
  der::Reader r(alg_id);
  auto oid = r.expect(der::kOid);
  if (!oid) return std::unexpected(AlgorithmFault{true, oid.error()});
  auto dotted = der::oid_dotted(*oid);
  if (!dotted) return std::unexpected(AlgorithmFault{true, dotted.error()});
  if (*dotted != kRsaEncryptionOid) {
    return std::unexpected(AlgorithmFault{false, "unknown/unsupported algorithm OID: " + *dotted});
  }
  if (r.empty()) return std::unexpected(AlgorithmFault{false, "AlgorithmIdentifier parameters missing"});
  auto params = r.next();
  // RSA takes an explicit NULL here, the two bytes 05 00, and nothing after it. `params` is tested
  // first because the later terms dereference it.
  if (!params || params->tag != der::kNull || !params->content.empty() || !r.finish()) {
    return std::unexpected(AlgorithmFault{false, kSpkiMalformed});
  }
  return {};
}

struct PublicNumbers {
  DerBytes n, e;
};

std::expected<PublicNumbers, std::string> read_rsa_public_key(DerBytes der) {
  auto r = der::sequence_of(der);
  if (!r) return std::unexpected(r.error());
  auto n = der::next_positive_integer(*r);
  if (!n) return std::unexpected(n.error());
  auto e = der::next_positive_integer(*r);
  if (!e) return std::unexpected(e.error());
  if (auto end = r->finish(); !end) return std::unexpected(end.error());
  return PublicNumbers{*n, *e};
}

struct SpkiParts {
  DerBytes alg_id, key;
};

std::expected<SpkiParts, std::string> read_spki(DerBytes der) {
  auto seq = der::sequence_of(der);
  if (!seq) return std::unexpected(seq.error());
  der::Reader& r = *seq;
  auto alg = r.expect(der::kSequence);
  if (!alg) return std::unexpected(alg.error());
  auto bits = r.expect(der::kBitString);
  if (!bits) return std::unexpected(bits.error());
  if (auto end = r.finish(); !end) return std::unexpected(end.error());
  // The first content byte of a BIT STRING counts the unused bits at its end. A DER key fills
  // whole bytes, so the count must be 0, and the key starts one byte later.
  if (bits->empty() || (*bits)[0] != 0) return std::unexpected(std::string("bit string with unused bits"));
  return SpkiParts{*alg, bits->subspan(1)};
}

Pkey public_key_from_pkcs1(DerBytes der) {
  // d2i_PublicKey advances the pointer it is given, hence the local copy.
  const unsigned char* p = der.data();
  return Pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
}

struct Pkcs8Parts {
  DerBytes alg_id, private_key;
};

std::expected<Pkcs8Parts, std::string> read_pkcs8(DerBytes der) {
  auto seq = der::sequence_of(der);
  if (!seq) return std::unexpected(seq.error());
  der::Reader& r = *seq;
  auto version = r.expect(der::kInteger);
  if (!version) return std::unexpected(version.error());
  auto v = der::small_integer(*version);
  if (!v) return std::unexpected(v.error());
  // The encoded value is one less than the version's name: 0 is version 1, and 1 is version 2,
  // which may carry a public key.
  if (*v > 1) return std::unexpected(std::string("unsupported version"));
  auto alg = r.expect(der::kSequence);
  if (!alg) return std::unexpected(alg.error());
  auto key = r.expect(der::kOctetString);
  if (!key) return std::unexpected(key.error());
  // Optional [0] attributes and, in version 2, [1] public key; not used.
  if (!r.empty() && r.peek_tag() == 0xA0 && !r.next()) return std::unexpected(std::string("bad attributes"));
  // 81 and A1 are the primitive and constructed forms of tag [1]. With version value 0 such an
  // element isn't skipped, and finish() refuses it as trailing data.
  if (*v == 1 && !r.empty() && (r.peek_tag() == 0x81 || r.peek_tag() == 0xA1) && !r.next()) {
    return std::unexpected(std::string("bad public key"));
  }
  if (auto end = r.finish(); !end) return std::unexpected(end.error());
  return Pkcs8Parts{*alg, *key};
}

// The RSAPrivateKey structure: version, then n, e, d, p, q, dp, dq, qinv.
// Returns n and e; `two_primes` is false for a multi-prime key.
std::expected<PublicNumbers, std::string> read_rsa_private_key(DerBytes der, bool& two_primes) {
  auto seq = der::sequence_of(der);
  if (!seq) return std::unexpected(seq.error());
  der::Reader& r = *seq;
  auto version = r.expect(der::kInteger);
  if (!version) return std::unexpected(version.error());
  auto v = der::small_integer(*version);
  if (!v) return std::unexpected(v.error());
  DerBytes numbers[8];
  for (auto& number : numbers) {
    auto magnitude = der::next_positive_integer(r);
    if (!magnitude) return std::unexpected(magnitude.error());
    number = *magnitude;
  }
  // Taken before any other-prime list is consumed. A well-formed multi-prime key thus reads
  // without a DER fault, and parse_rsa_pkcs8 refuses it afterwards with the general malformed
  // text.
  two_primes = *v == 0 && r.empty();
  if (*v == 1 && !r.expect(der::kSequence)) return std::unexpected(std::string("bad other prime infos"));
  if (auto end = r.finish(); !end) return std::unexpected(end.error());
  return PublicNumbers{numbers[0], numbers[1]};
}

using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;

SecretBignum key_number(EVP_PKEY* key, const char* name) {
  // Starting from null makes OpenSSL allocate the number; the returned holder owns it and wipes it
  // on release.
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return nullptr;
  return SecretBignum(bn);
}

// (a * b) mod m == 1
bool product_is_one_mod(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BN_CTX* ctx) {
  SecretBignum r(BN_secure_new());
  return r && BN_mod_mul(r.get(), a, b, m, ctx) == 1 && BN_is_one(r.get());
}

// a mod m == b
bool mod_equals(const BIGNUM* a, const BIGNUM* m, const BIGNUM* b, BN_CTX* ctx) {
  // BN_nnmod gives a result from 0 to m - 1, so `b` must itself be reduced: a CRT exponent of d +
  // (p - 1) is refused.
  SecretBignum r(BN_secure_new());
  return r && BN_nnmod(r.get(), a, m, ctx) == 1 && BN_cmp(r.get(), b) == 0;
}

// The numbers of a two-prime key agree with each other: n = p*q,
// e*d = 1 mod p-1 and q-1, and the CRT values match d and q. Primality of
// p and q is not re-tested: that costs tens of milliseconds per key and
// the key itself was authenticated by the MAC of the text it came from.
bool key_pair_valid(EVP_PKEY* key) {
  SecretBignum n = key_number(key, "n"), e = key_number(key, "e"), d = key_number(key, "d");
  SecretBignum p = key_number(key, "rsa-factor1"), q = key_number(key, "rsa-factor2");
  SecretBignum dp = key_number(key, "rsa-exponent1"), dq = key_number(key, "rsa-exponent2");
  SecretBignum qinv = key_number(key, "rsa-coefficient1");
  BnCtx ctx(BN_CTX_secure_new());
  SecretBignum pq(BN_secure_new()), p1(BN_secure_new()), q1(BN_secure_new());
  // One test covers all the fetched numbers and temporaries, since the calls below use them
  // without looking.
  if (!n || !e || !d || !p || !q || !dp || !dq || !qinv || !ctx || !pq || !p1 || !q1) return false;
  // Both factors must exceed 1, so that p - 1 and q - 1, the moduli below, are not zero.
  if (BN_cmp(p.get(), BN_value_one()) <= 0 || BN_cmp(q.get(), BN_value_one()) <= 0) return false;
  if (BN_mul(pq.get(), p.get(), q.get(), ctx.get()) != 1 || BN_cmp(pq.get(), n.get()) != 0) return false;
  if (BN_sub(p1.get(), p.get(), BN_value_one()) != 1 || BN_sub(q1.get(), q.get(), BN_value_one()) != 1) return false;
  // For p = 11, q = 5, n = 55, e = 3 and d = 7: 21 is 1 mod 10 and mod 4, dp is 7, dq is 3, and
  // qinv is 9 because 9 * 5 = 45 is 1 mod 11. Testing each factor separately also accepts d = 27,
  // which differs from 7 by a common multiple of 10 and 4.
  return product_is_one_mod(e.get(), d.get(), p1.get(), ctx.get()) &&
         product_is_one_mod(e.get(), d.get(), q1.get(), ctx.get()) &&
         mod_equals(d.get(), p1.get(), dp.get(), ctx.get()) && mod_equals(d.get(), q1.get(), dq.get(), ctx.get()) &&
         product_is_one_mod(qinv.get(), q.get(), p.get(), ctx.get());
}

}  // namespace

bool rsa_public_numbers_ok(DerBytes n, DerBytes e, std::size_t min_bits) {
  const std::size_t n_bits = bit_length(n);
  const std::size_t e_bits = bit_length(e);
  // With min_bits 0 an empty modulus passes the size test, so emptiness is checked before back()
  // reads the last byte. A product of odd primes is odd.
  if (n_bits < min_bits || n_bits > kRsaMaxModulusBits || n.empty() || !(n.back() & 1)) return false;
  // The exponent must be odd, at least 3 and at most 33 bits. The last byte is compared with 3
  // only for values of up to two bits: 65537 also ends in 01 but has 17 bits and passes.
  if (e.empty() || !(e.back() & 1) || e_bits > 33 || (e_bits <= 2 && e.back() < 3)) return false;
  return less_than(e, n);
}

std::expected<Pkey, CryptoError> parse_rsa_spki(DerBytes der) {
  auto parts = read_spki(der);
  if (!parts) return std::unexpected(CryptoError::rsa("ASN.1 error: " + parts.error()));
  if (auto alg = check_rsa_algorithm(parts->alg_id); !alg) {
    return std::unexpected(
        CryptoError::rsa(alg.error().structural ? "ASN.1 error: " + alg.error().text : alg.error().text));
  }
  auto numbers = read_rsa_public_key(parts->key);
  // A fault inside the key bits gets the general text; the reader's own description is dropped
  // here.
  if (!numbers || !rsa_public_numbers_ok(numbers->n, numbers->e, kRsaMinModulusBits)) {
    return std::unexpected(CryptoError::rsa(kSpkiMalformed));
  }
  Pkey key = public_key_from_pkcs1(parts->key);
  if (!key) {
    // Entries left in this thread's error queue would show up in openssl_error_text after some
    // later, unrelated failure.
    ERR_clear_error();
    return std::unexpected(CryptoError::rsa(kSpkiMalformed));
  }
  return key;
}

std::expected<ParsedPrivateKey, CryptoError> parse_rsa_pkcs8(DerBytes der) {
  auto parts = read_pkcs8(der);
  if (!parts) return std::unexpected(CryptoError::rsa("PKCS#8 ASN.1 error: " + parts.error()));
  if (auto alg = check_rsa_algorithm(parts->alg_id); !alg) {
    return std::unexpected(CryptoError::rsa(alg.error().structural ? "PKCS#8 ASN.1 error: " + alg.error().text
                                                                   : "public key error: " + alg.error().text));
  }
  bool two_primes = false;
  auto numbers = read_rsa_private_key(parts->private_key, two_primes);
  if (!numbers) return std::unexpected(CryptoError::rsa("PKCS#8 ASN.1 error: " + numbers.error()));
  if (!two_primes) return std::unexpected(CryptoError::rsa(kPkcs8Malformed));
  const unsigned char* p = parts->private_key.data();
  Pkey key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(parts->private_key.size())));
  // The null test comes first because key_pair_valid reads from the key.
  if (!key || !key_pair_valid(key.get())) {
    ERR_clear_error();
    return std::unexpected(CryptoError::rsa(kPkcs8Malformed));
  }
  // A minimum of 0 waives only the lower size limit. Public numbers out of range don't refuse the
  // private key; the result is handed to the caller as a flag.
  const bool public_ok = rsa_public_numbers_ok(numbers->n, numbers->e, 0);
  return ParsedPrivateKey{std::move(key), public_ok};
}

std::expected<std::vector<std::uint8_t>, CryptoError> encode_spki(EVP_PKEY* key) {
  // With a null output pointer the call only measures the encoding.
  const int len = i2d_PUBKEY(key, nullptr);
  if (len <= 0) return std::unexpected(CryptoError::rsa(openssl_error_text("public key encoding failed")));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
  // The second call writes through this pointer and advances it, so it is a copy and `out` keeps
  // its start.
  unsigned char* p = out.data();
  if (i2d_PUBKEY(key, &p) != len) {
    return std::unexpected(CryptoError::rsa(openssl_error_text("public key encoding failed")));
  }
  return out;
}

}  // namespace tessary::crypto::detail
