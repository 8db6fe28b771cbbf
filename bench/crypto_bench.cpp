// Cryptographic core against bare OpenSSL in the same run:
//  - derive_master_key at 600,000 PBKDF2 iterations beside its floor, two
//    SHA-256 compressions per iteration (target: ratio at most 1.7; the
//    floor streams its blocks, so their message schedules run ahead of the
//    rounds as a derivation's, each block the last one's digest, cannot:
//    a floor chained through the digests, which the documented interfaces
//    cannot build without a padding block per step, measured 20-25 % more), and
//    beside OpenSSL's PKCS5_PBKDF2_HMAC, which sets the HMAC up every
//    iteration (so ours is the faster);
//  - type-2 seal + open of a 64-byte text (target: 300,000 ops/s per core);
//  - EncArrayBuffer of 1 MiB, sealed and opened, vs AES-256-CBC +
//    HMAC-SHA256 over the same bytes (target: at least 70 % of the bare
//    throughput).
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "crypto/master_key.h"
#include "crypto/symmetric.h"

namespace {

using namespace tessary::crypto;

constexpr std::uint32_t kIterations = 600'000;
constexpr std::string_view kPassword = "uma senha mestra bem comprida";
constexpr std::string_view kEmail = "Usuario@Exemplo.com.br";
constexpr std::size_t kFileSize = 1 << 20;

SymmetricKey bench_key() { return *SymmetricKey::generate(); }

void bare_pbkdf2(std::uint8_t (&out)[32]) {
  const std::string salt = "usuario@exemplo.com.br";
  PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), kIterations,
                    EVP_sha256(), 32, out);
}

void BM_DeriveMasterKey(benchmark::State& state) {
  const KdfConfig kdf = KdfConfig::from_params(0, kIterations, {}, {}).value();
  for (auto _ : state) {
    auto key = derive_master_key(kPassword, kEmail, kdf);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DeriveMasterKey)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_BarePbkdf2(benchmark::State& state) {
  for (auto _ : state) {
    std::uint8_t out[32];
    bare_pbkdf2(out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BarePbkdf2)->Unit(benchmark::kMillisecond)->Iterations(6);

// Thread CPU time of one call, in seconds.
template <class F>
double cpu_seconds(F&& f) {
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  f();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// Both in alternation (order swapped every round), so drift in clock speed
// and load hits them alike; reports the ratio of our derivation's CPU time
// to OpenSSL's PKCS5_PBKDF2_HMAC's.
void BM_DeriveMasterKeyRatio(benchmark::State& state) {
  const KdfConfig kdf = KdfConfig::from_params(0, kIterations, {}, {}).value();
  double ours = 0, bare = 0;
  bool ours_first = true;
  auto run_ours = [&] {
    auto key = derive_master_key(kPassword, kEmail, kdf);
    benchmark::DoNotOptimize(key);
  };
  auto run_bare = [&] {
    std::uint8_t out[32];
    bare_pbkdf2(out);
    benchmark::DoNotOptimize(out);
  };
  for (auto _ : state) {
    if (ours_first) {
      ours += cpu_seconds(run_ours);
      bare += cpu_seconds(run_bare);
    } else {
      bare += cpu_seconds(run_bare);
      ours += cpu_seconds(run_ours);
    }
    ours_first = !ours_first;
  }
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_DeriveMasterKeyRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

// The work PBKDF2-HMAC-SHA256 cannot avoid: per iteration one compression
// of the inner and one of the outer hash, each on the state the one before
// left, so none can be dropped or run side by side. One SHA-256 over that
// many blocks is the same chain of compressions (the compression takes the
// same time whatever the block holds), fed through the documented digest
// interface in large pieces so the calls cost nothing beside it.
void sha256_compressions(std::uint64_t count) {
  constexpr std::size_t kBlock = 64, kPiece = 1024;
  static const std::vector<unsigned char> piece(kBlock * kPiece, 0x36);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t blocks = std::min<std::uint64_t>(left, kPiece);
    EVP_DigestUpdate(ctx, piece.data(), blocks * kBlock);
    left -= blocks;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  EVP_DigestFinal_ex(ctx, digest, nullptr);
  EVP_MD_CTX_free(ctx);
  benchmark::DoNotOptimize(digest);
}

// The derivation and its floor in alternation (order swapped every round),
// thread CPU time; ratio_to_floor is the derivation's over the floor's.
void BM_DeriveMasterKeyFloor(benchmark::State& state) {
  const KdfConfig kdf = KdfConfig::from_params(0, kIterations, {}, {}).value();
  double derive = 0, floor = 0;
  bool derive_first = true;
  auto run_derive = [&] {
    auto key = derive_master_key(kPassword, kEmail, kdf);
    benchmark::DoNotOptimize(key);
  };
  auto run_floor = [] { sha256_compressions(2ull * kIterations); };
  for (auto _ : state) {
    if (derive_first) {
      derive += cpu_seconds(run_derive);
      floor += cpu_seconds(run_floor);
    } else {
      floor += cpu_seconds(run_floor);
      derive += cpu_seconds(run_derive);
    }
    derive_first = !derive_first;
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["derive_ms"] = derive / rounds * 1000.0;
  state.counters["floor_ms"] = floor / rounds * 1000.0;
  state.counters["ratio_to_floor"] = derive / floor;
}
BENCHMARK(BM_DeriveMasterKeyFloor)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SealOpenType2_64B(benchmark::State& state) {
  const SymmetricKey key = bench_key();
  const std::string text(64, 'x');
  for (auto _ : state) {
    auto sealed = encrypt_text(text, key);
    auto opened = decrypt_to_text(*sealed, key);
    benchmark::DoNotOptimize(opened);
  }
  state.counters["ops/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SealOpenType2_64B);

// Bare AES-256-CBC + HMAC-SHA256 over IV || ciphertext, no layout, no checks.
void bare_seal(const SymmetricKey& key, const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& out,
               std::uint8_t (&mac)[32]) {
  std::uint8_t iv[16];
  RAND_bytes(iv, sizeof iv);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, m = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.enc_key().data(), iv);
  EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* mctx = EVP_MAC_CTX_new(hmac);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  EVP_MAC_init(mctx, key.mac_key().data(), 32, params);
  EVP_MAC_update(mctx, iv, sizeof iv);
  EVP_MAC_update(mctx, out.data(), static_cast<std::size_t>(n + m));
  std::size_t len = 0;
  EVP_MAC_final(mctx, mac, &len, sizeof mac);
  EVP_MAC_CTX_free(mctx);
  EVP_MAC_free(hmac);
}

void BM_BareAesCbcHmac_1MiB(benchmark::State& state) {
  const SymmetricKey key = bench_key();
  const std::vector<std::uint8_t> plain(kFileSize, 0x5a);
  std::vector<std::uint8_t> out(kFileSize + 16);
  std::uint8_t mac[32];
  for (auto _ : state) {
    bare_seal(key, plain, out, mac);
    benchmark::DoNotOptimize(mac);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BareAesCbcHmac_1MiB)->Unit(benchmark::kMicrosecond);

void BM_EncryptToBuffer_1MiB(benchmark::State& state) {
  const SymmetricKey key = bench_key();
  const std::vector<std::uint8_t> plain(kFileSize, 0x5a);
  for (auto _ : state) {
    auto sealed = encrypt_to_buffer(plain, key);
    benchmark::DoNotOptimize(sealed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_EncryptToBuffer_1MiB)->Unit(benchmark::kMicrosecond);

void BM_DecryptBuffer_1MiB(benchmark::State& state) {
  const SymmetricKey key = bench_key();
  const std::vector<std::uint8_t> sealed = *encrypt_to_buffer(std::vector<std::uint8_t>(kFileSize, 0x5a), key);
  for (auto _ : state) {
    auto opened = decrypt_buffer(sealed, key);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_DecryptBuffer_1MiB)->Unit(benchmark::kMicrosecond);

// Bare opening: HMAC-SHA256 over IV || ciphertext, then AES-256-CBC with
// OpenSSL's own padding removal, no layout or constant-time checks.
void BM_BareHmacAesCbcOpen_1MiB(benchmark::State& state) {
  const SymmetricKey key = bench_key();
  const std::vector<std::uint8_t> sealed = *encrypt_to_buffer(std::vector<std::uint8_t>(kFileSize, 0x5a), key);
  const std::uint8_t* iv = sealed.data() + 1;
  const std::uint8_t* ct = sealed.data() + 49;
  const int ct_len = static_cast<int>(sealed.size() - 49);
  std::vector<std::uint8_t> out(sealed.size());
  for (auto _ : state) {
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* mctx = EVP_MAC_CTX_new(hmac);
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    std::uint8_t mac[32];
    std::size_t len = 0;
    EVP_MAC_init(mctx, key.mac_key().data(), 32, params);
    EVP_MAC_update(mctx, iv, 16);
    EVP_MAC_update(mctx, ct, static_cast<std::size_t>(ct_len));
    EVP_MAC_final(mctx, mac, &len, sizeof mac);
    EVP_MAC_CTX_free(mctx);
    EVP_MAC_free(hmac);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.enc_key().data(), iv);
    EVP_DecryptUpdate(ctx, out.data(), &n, ct, ct_len);
    EVP_DecryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(mac);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BareHmacAesCbcOpen_1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
