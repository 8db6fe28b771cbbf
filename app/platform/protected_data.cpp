/*
 * Seals data with AES-256-GCM under a key derived from the user's key, the machine id and a label,
 * and opens it again. protect_for_user and unprotect_for_user get the first two through
 * inputs_for, which loads them on first use and caches them in one mutex-guarded state, then pass
 * them to seal_blob and open_blob, which share one cipher routine and do not touch that state.
 * load_local_key_file builds on the pair to keep a random 32-byte key on disk. Both setters drop
 * the cached user key, so the next call asks the key source again.
 */
#include "app/platform/protected_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <mutex>

#include <openssl/evp.h>

#include <fmt/format.h>

#include "app/platform/protect_key.h"
#include "crypto/kdf_primitives.h"
#include "store/atomic_file.h"

namespace tessary::app::platform {
namespace {

// Stored as the first byte of a blob and also authenticated as part of the associated data.
// open_blob refuses other values, so changing it makes the existing blobs unreadable.
constexpr std::uint8_t kBlobVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 1 + 12 + 16 = 29 bytes, which is also the size of the smallest valid blob, the one sealing empty
// data.
constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

int as_int(std::size_t n) { return static_cast<int>(n); }

// The GCM key of one user on one machine under one label.
std::expected<ProtectKey, std::string> blob_key(const SealInputs& in) {
  ProtectKey key;
  // A different label, user key or machine id gives a different GCM key, so a mismatch in one of
  // them shows up in open_blob only as a failed tag check.
  auto derived =
      crypto::hkdf_sha256(crypto::as_bytes(in.label), in.user_key, crypto::as_bytes(in.machine_id), key.span());
  if (!derived) return std::unexpected("falha ao derivar a chave: " + derived.error().message());
  return key;
}

// The associated data: the label, then the version byte.
std::vector<std::uint8_t> associated_data(std::string_view label) {
  std::vector<std::uint8_t> aad(label.begin(), label.end());
  aad.push_back(kBlobVersion);
  return aad;
}

// Runs one GCM pass (encrypting or decrypting) up to the tag.
bool gcm_pass(EVP_CIPHER_CTX* ctx, bool encrypt, const ProtectKey& key, std::span<const std::uint8_t> nonce,
              std::string_view label, std::span<const std::uint8_t> in, std::uint8_t* out) {
  const auto aad = associated_data(label);
  int n = 0;
  // The first init only selects the cipher and direction, because the nonce length has to be set
  // before the nonce itself is given. The second init supplies key and nonce, and its -1 keeps the
  // direction. An update with a null output feeds associated data, which must come before the
  // body. Empty input skips the last update, as its span may hold a null pointer.
  return EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) == 1 &&
         EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data(), -1) == 1 &&
         EVP_CipherUpdate(ctx, nullptr, &n, aad.data(), as_int(aad.size())) == 1 &&
         (in.empty() || EVP_CipherUpdate(ctx, out, &n, in.data(), as_int(in.size())) == 1);
}

// The process-wide inputs of protect_for_user and unprotect_for_user; the mutex guards the other
// three fields.
struct ProtectState {
  std::mutex mutex;
  std::shared_ptr<ProtectKeySource> source;  // null: the system's, built on first use
  // Empty until user_inputs finds or creates a key, and again after either setter.
  std::optional<ProtectKey> key;
  // Empty means the next call reads it from the system's files.
  std::optional<std::string> machine_id;
};

// A function-local static is built on first use, and C++ makes that initialization thread safe.
ProtectState& state() {
  static ProtectState s;
  return s;
}

std::expected<std::string, std::string> read_machine_id() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // A file that is missing, unreadable or blank on its first line leads to the next one. getline
    // drops the newline and the loop below trims trailing blanks, so "abc \r" becomes "abc"; the
    // id feeds the key derivation, where one stray character would change the key.
    std::ifstream in(file);
    std::string id;
    if (in && std::getline(in, id)) {
      while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  return std::unexpected(std::string("identificador da máquina indisponível (/etc/machine-id)"));
}

// The user's key and the machine id, with `s.mutex` held. Only sealing
// makes a key: opening without one cannot succeed anyway.
std::expected<std::pair<ProtectKey, std::string>, std::string> user_inputs(ProtectState& s, bool create) {
  // Failures are not cached here or below, so a later call tries again.
  if (!s.machine_id) {
    auto id = read_machine_id();
    if (!id) return std::unexpected(id.error());
    s.machine_id = std::move(*id);
  }
  if (!s.key) {
    if (!s.source) s.source = system_key_source();
    auto found = s.source->find();
    // A failed lookup is kept apart from a lookup that found nothing. Only the latter may lead to
    // create(), since a fresh key could not open blobs sealed under an existing one.
    if (!found) return std::unexpected(found.error());
    if (*found) {
      s.key = std::move(**found);
    } else if (!create) {
      return std::unexpected(std::string("nenhuma chave de proteção deste usuário foi encontrada"));
    } else {
      auto made = s.source->create();
      if (!made) return std::unexpected(made.error());
      s.key = std::move(*made);
    }
  }
  // The caller gets its own copies, so the cipher work can run after the mutex is released, even
  // if a setter replaces the state meanwhile.
  return std::pair{s.key->clone(), *s.machine_id};
}

std::expected<std::pair<ProtectKey, std::string>, std::string> inputs_for(bool create) {
  auto& s = state();
  // Held across find and create, so two threads sealing for the first time cannot both make a key.
  std::lock_guard lock(s.mutex);
  return user_inputs(s, create);
}

// POSIX reads: a stream's read of a folder throws instead of failing.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> chunk{};
  ssize_t n = 0;
  // A read interrupted by a signal gives -1 with EINTR and is repeated. The loop ends on 0, the
  // end of the file, or on another error, which leaves n negative for the check after close.
  while ((n = ::read(fd, chunk.data(), chunk.size())) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  if (n < 0) return std::nullopt;
  return bytes;
}

// The sealed key is the user's alone (0600 whatever the umask), and a crash
// leaves the old file or the whole new one.
bool write_whole_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  // The call's result tests true on failure, hence the negation.
  return !store::replace_file_atomically(
      file, bytes, {.temporary = temporary, .new_folder_mode = std::filesystem::perms::owner_all});
}

// The icon cache's entries: names whose extension is exactly "txt".
// Folders are left alone (unlink refuses them), and errors are ignored.
void delete_cache_entries(const std::filesystem::path& folder) {
  std::error_code ec;
  // ec is tested before the iterator, so a folder that cannot be opened or a failed step ends the
  // loop quietly.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The match is case-sensitive and looks at the last extension: "a.txt" goes, while "a.TXT" and
    // "a.txt.bak" stay.
    if (it->path().extension() == ".txt") ::unlink(it->path().c_str());
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> seal_blob(const SealInputs& inputs,
                                                                std::span<const std::uint8_t> data,
                                                                crypto::RandomSource& random) {
  auto key = blob_key(inputs);
  if (!key) return std::unexpected(key.error());
  std::vector<std::uint8_t> blob(kOverhead + data.size());
  blob[0] = kBlobVersion;
  const auto nonce = std::span(blob).subspan(1, kNonceSize);
  // Fills bytes 1 to 12 of the blob in place. GCM needs a new nonce for each sealing under the
  // same key, so a failed generator stops here.
  if (auto filled = random.fill(nonce); !filled) {
    return std::unexpected("gerador aleatório do sistema falhou: " + filled.error().message());
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // For 32 bytes of data the blob has 61 bytes: the ciphertext starts at 13 and the tag at 45.
  // GCM's final step writes no bytes, so pointing it at the tag's place is harmless; the tag
  // itself is written by the GET_TAG call, which must follow it.
  std::uint8_t* tag = blob.data() + 1 + kNonceSize + data.size();
  if (!ctx || !gcm_pass(ctx.get(), true, *key, nonce, inputs.label, data, blob.data() + 1 + kNonceSize) ||
      EVP_EncryptFinal_ex(ctx.get(), tag, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, as_int(kTagSize), tag) != 1) {
    return std::unexpected(std::string("falha interna da cifra AES-GCM"));
  }
  return blob;
}

std::expected<crypto::SecureBuffer, std::string> open_blob(const SealInputs& inputs,
                                                           std::span<const std::uint8_t> blob) {
  // Checked first, because the version byte and the subspans below rely on at least 29 bytes.
  if (blob.size() < kOverhead) {
    return std::unexpected(fmt::format("dados protegidos curtos demais ({} bytes, mínimo {})", blob.size(), kOverhead));
  }
  if (blob[0] != kBlobVersion) return std::unexpected(fmt::format("versão de proteção desconhecida: {}", blob[0]));
  auto key = blob_key(inputs);
  if (!key) return std::unexpected(key.error());
  const auto nonce = blob.subspan(1, kNonceSize);
  // A 61-byte blob gives a body of 61 - 29 = 32 bytes from offset 13; a 29-byte blob gives an
  // empty one.
  const auto body = blob.subspan(1 + kNonceSize, blob.size() - kOverhead);
  // The tag is only read by OpenSSL, which takes it as non-const.
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy(blob.end() - kTagSize, blob.end(), tag.begin());
  crypto::SecureBuffer plain(body.size());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The body is decrypted into plain before the tag is verified; only a successful final step
  // proves the bytes genuine. On any failure they are cleared and not returned.
  if (!ctx || !gcm_pass(ctx.get(), false, *key, nonce, inputs.label, body, plain.data()) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, as_int(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + plain.size(), &n) != 1) {
    plain.clear();
    return std::unexpected(std::string(
        "os dados não abrem com a chave deste usuário neste computador (outro usuário, outra máquina ou dados "
        "alterados)"));
  }
  return plain;
}

std::expected<std::vector<std::uint8_t>, std::string> protect_for_user(std::span<const std::uint8_t> data) {
  auto fail = [](const std::string& why) {
    return std::unexpected("proteção dos dados do usuário falhou ao cifrar: " + why);
  };
  auto inputs = inputs_for(true);
  if (!inputs) return fail(inputs.error());
  // SealInputs holds views into inputs, which must therefore stay alive until seal_blob returns.
  auto blob = seal_blob({inputs->first.span(), inputs->second, kAppEntropyLabel}, data);
  if (!blob) return fail(blob.error());
  return blob;
}

std::expected<crypto::SecureBuffer, std::string> unprotect_for_user(std::span<const std::uint8_t> blob) {
  auto fail = [](const std::string& why) {
    return std::unexpected("proteção dos dados do usuário falhou ao decifrar: " + why);
  };
  // Opening passes false, so a missing key is reported instead of being created.
  auto inputs = inputs_for(false);
  if (!inputs) return fail(inputs.error());
  auto plain = open_blob({inputs->first.span(), inputs->second, kAppEntropyLabel}, blob);
  if (!plain) return fail(plain.error());
  return plain;
}

std::optional<crypto::SecureBuffer> load_local_key_file(const std::filesystem::path& folder) {
  const auto file = folder / "chave.bin";
  if (auto blob = read_whole_file(file)) {
    // A blob that fails to open, whatever the reason, and one of the wrong length both fall
    // through to a new key.
    if (auto key = unprotect_for_user(*blob); key && key->size() == 32) return std::move(*key);
  }
  crypto::SecureBuffer key(32);
  if (!crypto::system_random().fill(key.span())) return std::nullopt;
  // Sealing comes before any change on disk, so a failure here leaves the old file and cache
  // entries in place.
  auto sealed = protect_for_user(key.span());
  if (!sealed) return std::nullopt;
  if (store::make_folders(folder, std::filesystem::perms::owner_all)) return std::nullopt;
  // Entries go before the new key is stored, so an interruption between the two steps cannot leave
  // old entries beside a new key.
  delete_cache_entries(folder);
  if (!write_whole_file(file, *sealed)) return std::nullopt;
  return key;
}

// A null source returns to the system's one, built again at the next use.
void set_protect_key_source(std::shared_ptr<ProtectKeySource> source) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.source = std::move(source);
  s.key.reset();
}

// Passing nullopt makes the next call read the machine's own id again.
void set_protect_machine_id(std::optional<std::string> machine_id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.machine_id = std::move(machine_id);
  s.key.reset();
}

}  // namespace tessary::app::platform
