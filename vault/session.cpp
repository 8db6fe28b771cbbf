/*
 * Opens a vault from its stored profile and then serves sealing, opening and key queries to
 * several threads at once. Unlocking runs in a fixed order: the master key opens the user key, the
 * user key checks or re-seals the private key, and only then does a session exist. After that the
 * user key is constant and read without a lock, while the profile, the organization keys, the
 * change marks and the pending migration each have their own mutex. Methods here that need two of
 * these take them one after the other, not nested.
 */
#include "vault/session.h"

#include "crypto/enc_string.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "vault/kdf.h"
#include "vault/log.h"

namespace tessary::vault {
namespace {

// Applied only to opening the user key. Once that key has opened, the password has proved right,
// so later failures with the private key are reported as Crypto.
VaultError unlock_error(const crypto::CryptoError& error) {
  if (error.kind() == crypto::CryptoErrorKind::InvalidMac ||
      error.kind() == crypto::CryptoErrorKind::DecryptionFailed) {
    return VaultError::wrong_password();
  }
  return VaultError::crypto(error);
}

// The legacy plain private key: checked as a PKCS#8 RSA key, then sealed
// under the user key. The DER copy is wiped on every path.
std::expected<PendingKeyMigration, VaultError> migrate_plain_private_key(const std::string& text,
                                                                         const crypto::SymmetricKey& user_key) {
  auto parsed = crypto::EncString::parse(text);
  // Two failures meet here: text that does not parse keeps its own error, and text of another
  // type, which has no type-2 data to read, becomes not_enc_string.
  if (!parsed || parsed->as_type2() == nullptr) {
    return std::unexpected(VaultError::crypto(parsed ? crypto::CryptoError::not_enc_string() : parsed.error()));
  }
  const crypto::SecureBuffer der = crypto::SecureBuffer::copy_of(parsed->as_type2()->data);
  // The derived public key is dropped; only success matters. Sealing accepts arbitrary bytes, so
  // without this check a damaged key would be sealed and offered for migration.
  if (auto checked = crypto::public_key_der_from_private_der(der.span()); !checked) {
    return std::unexpected(VaultError::crypto(checked.error()));
  }
  auto sealed = crypto::encrypt_text(der.view(), user_key);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  session_log()->warn("chave privada no formato antigo (em claro): recifrada nesta sessão para migrar");
  return PendingKeyMigration{text, std::move(*sealed), std::nullopt};
}

}  // namespace

// The copy owns its hash buffer, so it stays usable after the session clears or replaces its own
// migration.
PendingKeyMigration PendingKeyMigration::clone() const {
  PendingKeyMigration copy{stored_private_key, migrated_private_key, std::nullopt};
  if (master_password_hash) copy.master_password_hash = master_password_hash->clone();
  return copy;
}

VaultSession::VaultSession(store::Profile profile, crypto::SymmetricKey user_key)
    : profile_(std::move(profile)), user_key_(std::move(user_key)) {}

std::shared_ptr<VaultSession> VaultSession::create(store::Profile profile, crypto::SymmetricKey user_key) {
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<VaultSession>(new VaultSession(std::move(profile), std::move(user_key)));
}

std::expected<std::shared_ptr<VaultSession>, VaultError> VaultSession::open(store::Profile profile,
                                                                            const crypto::MasterKey& master_key) {
  auto user_key = crypto::unwrap_user_key(profile.encrypted_user_key, master_key);
  if (!user_key) return std::unexpected(unlock_error(user_key.error()));
  std::optional<PendingKeyMigration> pending;
  if (profile.encrypted_private_key) {
    const std::string& text = *profile.encrypted_private_key;
    if (crypto::is_zero_iv_mac_enc_string(text)) {
      auto migrated = migrate_plain_private_key(text, *user_key);
      if (!migrated) return std::unexpected(migrated.error());
      pending = std::move(*migrated);
    } else if (auto opened = crypto::decrypt_to_bytes(text, *user_key); !opened) {
      return std::unexpected(VaultError::crypto(opened.error()));
    }
  }
  // The profile is moved only now because the private key text above is a reference into it; the
  // pending migration already holds its own copy.
  auto session = create(std::move(profile), std::move(*user_key));
  // No lock is needed: the session has not been handed to anyone yet.
  session->pending_key_migration_ = std::move(pending);
  return session;
}

std::expected<std::shared_ptr<VaultSession>, VaultError> VaultSession::unlock(const store::Profile& profile,
                                                                              std::string_view password) {
  auto master_key = derive_verified_master_key(profile, password);
  if (!master_key) return std::unexpected(master_key.error());
  auto session = open(profile, *master_key);
  if (!session) return std::unexpected(session.error());
  // Computed on each unlock, migration or not, since set_master_password_hash decides whether to
  // keep it. A failure here fails the whole unlock and drops the session just opened.
  auto hash = crypto::hash_master_password(*master_key, password);
  if (!hash) return std::unexpected(VaultError::crypto(hash.error()));
  (*session)->set_master_password_hash(std::move(*hash));
  return std::move(*session);
}

store::Profile VaultSession::profile() const {
  std::shared_lock lock(profile_mutex_);
  return profile_;
}

// Replaces the whole row and leaves a pending migration alone, which is why the migration's
// readers compare its stored text with the profile's.
void VaultSession::set_profile(store::Profile profile) {
  std::unique_lock lock(profile_mutex_);
  profile_ = std::move(profile);
}

std::string VaultSession::profile_id() const {
  std::shared_lock lock(profile_mutex_);
  return profile_.id;
}

bool VaultSession::sync_enabled() const {
  std::shared_lock lock(profile_mutex_);
  return profile_.sync_enabled;
}

// A key can be loaded and marked as changed at the same time; it then counts as not available, in
// line with org_key.
bool VaultSession::has_org_key(const std::string& org_id) const {
  {
    std::shared_lock lock(org_keys_mutex_);
    if (!org_keys_.contains(org_id)) return false;
  }
  return !org_key_changed(org_id);
}

bool VaultSession::org_key_changed(const std::string& org_id) const {
  std::shared_lock lock(changed_mutex_);
  return changed_org_keys_.contains(org_id);
}

std::expected<crypto::SymmetricKey, VaultError> VaultSession::org_key(const std::string& org_id) const {
  if (org_key_changed(org_id)) return std::unexpected(VaultError::org_key_changed());
  std::shared_lock lock(org_keys_mutex_);
  const auto it = org_keys_.find(org_id);
  if (it == org_keys_.end()) return std::unexpected(VaultError::missing_org_key());
  // Cloned while the lock is held, so the caller can go on using the key after the map changes.
  return it->second.clone();
}

std::expected<void, VaultError> VaultSession::ensure_org_key(const std::string& org_id) const {
  // The cloned key is discarded; only org_key's verdict and its errors are passed on.
  auto key = org_key(org_id);
  if (!key) return std::unexpected(key.error());
  return {};
}

std::optional<std::string> VaultSession::stored_private_key() const {
  std::optional<std::string> text;
  {
    std::shared_lock lock(profile_mutex_);
    text = profile_.encrypted_private_key;
  }
  if (!text) return std::nullopt;
  std::lock_guard lock(migration_mutex_);
  // With a migration from text A to B pending, a profile holding A gives B; if set_profile has
  // since stored C, the migration no longer applies and C is returned.
  if (pending_key_migration_ && pending_key_migration_->stored_private_key == *text) {
    return pending_key_migration_->migrated_private_key;
  }
  return text;
}

std::optional<PendingKeyMigration> VaultSession::pending_key_migration() const {
  std::optional<PendingKeyMigration> copy;
  {
    std::lock_guard lock(migration_mutex_);
    if (pending_key_migration_) copy = pending_key_migration_->clone();
  }
  if (!copy) return std::nullopt;
  // The locks are taken here in the reverse order of stored_private_key. Each method releases its
  // first lock before taking the second, so the two cannot deadlock; nesting them would allow it.
  std::shared_lock lock(profile_mutex_);
  // A migration that no longer matches the profile is hidden from the caller but stays in the
  // session until cleared.
  if (!profile_.encrypted_private_key || *profile_.encrypted_private_key != copy->stored_private_key) {
    return std::nullopt;
  }
  return copy;
}

void VaultSession::clear_pending_key_migration() {
  std::lock_guard lock(migration_mutex_);
  pending_key_migration_.reset();
}

void VaultSession::set_master_password_hash(crypto::SecureBuffer hash) {
  std::lock_guard lock(migration_mutex_);
  // The replaced hash, or the given one when nothing is pending, is wiped by
  // its buffer when it goes out of scope.
  if (pending_key_migration_) pending_key_migration_->master_password_hash = std::move(hash);
}

std::expected<std::optional<std::string>, VaultError> VaultSession::fingerprint(const std::string& user_id) const {
  const auto text = stored_private_key();
  if (!text) return std::optional<std::string>();
  // During a pending migration this is the re-sealed text, so a legacy key opens with the user key
  // like a sealed one.
  auto der = crypto::decrypt_to_bytes(*text, user_key_);
  if (!der) return std::unexpected(VaultError::crypto(der.error()));
  auto spki = crypto::public_key_der_from_private_der(der->span());
  if (!spki) return std::unexpected(VaultError::crypto(spki.error()));
  auto phrase = crypto::key_fingerprint(*spki, user_id);
  if (!phrase) return std::unexpected(VaultError::crypto(phrase.error()));
  return std::optional<std::string>(std::move(*phrase));
}

std::expected<std::string, VaultError> VaultSession::encrypt_text(const std::optional<std::string>& org_id,
                                                                  std::string_view text) const {
  std::expected<std::string, crypto::CryptoError> sealed;
  if (org_id) {
    auto key = org_key(*org_id);
    // There is no fallback to the user key, unlike in decrypt_text: a missing or changed
    // organization key stops the sealing.
    if (!key) return std::unexpected(key.error());
    sealed = crypto::encrypt_text(text, *key);
  } else {
    sealed = crypto::encrypt_text(text, user_key_);
  }
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return std::move(*sealed);
}

std::expected<crypto::SecureBuffer, VaultError> VaultSession::decrypt_text(const std::optional<std::string>& org_id,
                                                                           std::string_view text) const {
  if (org_id) {
    // The key is used in place, so the lock stays held through the decryption. The change mark is
    // not consulted: a loaded key still opens text while org_key refuses it.
    std::shared_lock lock(org_keys_mutex_);
    if (const auto it = org_keys_.find(*org_id); it != org_keys_.end()) {
      if (auto opened = crypto::decrypt_to_text(text, it->second)) return std::move(*opened);
    }
  }
  auto opened = crypto::decrypt_to_text(text, user_key_);
  if (!opened) return std::unexpected(VaultError::crypto(opened.error()));
  return std::move(*opened);
}

std::string VaultSession::decrypt_or_placeholder(std::string_view text) const {
  // Tried first and before taking the lock, so a folder name under the user key does not wait for
  // the organization keys.
  if (auto opened = crypto::decrypt_to_text(text, user_key_)) return std::string(opened->view());
  std::shared_lock lock(org_keys_mutex_);
  for (const auto& [id, key] : org_keys_) {
    if (auto opened = crypto::decrypt_to_text(text, key)) return std::string(opened->view());
  }
  return std::string(kUndecryptable);
}

std::string VaultSession::decrypt_collection_name(const std::string& org_id, std::string_view text) const {
  std::shared_lock lock(org_keys_mutex_);
  const auto it = org_keys_.find(org_id);
  // This reference may point into the map, so the lock must last until the decryption ends. The
  // choice is final: a loaded organization key that fails is not followed by the user key.
  const crypto::SymmetricKey& key = it != org_keys_.end() ? it->second : user_key_;
  auto opened = crypto::decrypt_or_plain(text, key);
  return opened ? std::string(opened->view()) : std::string(kUndecryptable);
}

}  // namespace tessary::vault
